#include "support/WindowHarness.h"

#include <QLineEdit>
#include <QTest>

WindowHarness::WindowHarness()
{
    // Every test's weather comes from the loopback server, never from the real forecast API.
    setWeatherSettings(QString(), server.base());
}

void WindowHarness::setWeatherSettings(const QString& service, const QString& forecastApi)
{
    // The geocoding API is the same loopback server; the temperatures stay in Fahrenheit
    // whatever this machine's locale.
    root.write(QStringLiteral("tarnel-rss.conf"),
               QStringLiteral("[weather]\nservice=%1\nforecast-api=%2\ngeocoding-api=%2\n"
                              "units=fahrenheit\n")
                   .arg(service, forecastApi)
                   .toUtf8());
}

WindowHarness::~WindowHarness()
{
    if (m_window)
        m_window->close();
}

MainWindow& WindowHarness::start()
{
    m_window = std::make_unique<MainWindow>(
        AppContext{root.root(), loader, messages, opener,
                   [](QWidget* parent) -> HtmlView* { return new AddressOnlyHtmlView(parent); }});
    return *m_window;
}

MainWindow& WindowHarness::startShown()
{
    start();
    m_window->show();
    m_window->activateWindow();
    if (!QTest::qWaitForWindowActive(m_window.get()))
        qWarning("the main window did not become active");
    return *m_window;
}

AddressOnlyHtmlView& WindowHarness::news() const
{
    return *static_cast<AddressOnlyHtmlView*>(m_window->controls().itemView);
}

QStringList WindowHarness::entries(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out.append(list->item(i)->text());
    return out;
}

QStringList WindowHarness::headlines() const
{
    return entries(ui().headlineList);
}

void WindowHarness::enterAddress(const QString& address)
{
    QLineEdit* box = ui().addressBox;
    box->setText(address);
    QTest::keyClick(box, Qt::Key_Return);
}

void WindowHarness::clickEntry(QListWidget* list, int row)
{
    const QRect r = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
}
