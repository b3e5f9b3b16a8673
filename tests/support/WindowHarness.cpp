/*
 * Drives a MainWindow for tests. It builds the window from the harness's data root, loader,
 * message boxes, opener and notifier, with weather settings that point at the loopback server, and
 * it waits for the weather refresh and the feed load to end. start() adds these waits to create(),
 * and startShown() adds showing and activating the window. The other helpers read list rows, type
 * addresses and click entries. captionsThatDoNotFit() checks each visible caption against the room
 * of its control and, for labels, against what their siblings draw.
 */
#include "support/WindowHarness.h"

#include "reader/view/FeedReaderView.h"
#include "support/FeedLoads.h"
#include "weather/WeatherModel.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>

WindowHarness::WindowHarness()
{
    // Every test's weather comes from the loopback server, never from the real forecast API.
    setWeatherSettings(QString(), server.base());
}

// Both API keys take forecastApi through %2; an empty service leaves "service=" with no value.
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
    // Only a window that create() made is closed.
    if (m_window)
        m_window->close();
}

MainWindow& WindowHarness::create()
{
    // Every HTML view the window makes is an AddressOnlyHtmlView, which is what news() casts to.
    AppContext context{root.root(), loader, messages, opener,
                       [](QWidget* parent) -> HtmlView* { return new AddressOnlyHtmlView(parent); }};
    context.notifier = &notifier;
    context.refreshInBackground = refreshInBackground;
    // Replaces any window that an earlier create() made.
    m_window = std::make_unique<MainWindow>(context);
    return *m_window;
}

MainWindow& WindowHarness::start()
{
    create();
    // The weather is waited for first, then the feed load.
    waitForWeather();
    waitForFeed();
    return *m_window;
}

void WindowHarness::waitForWeather()
{
    WeatherModel& weather = m_window->weather();
    // A refresh that already ended has sent its signal, so waiting for it would time out; this
    // check skips that wait.
    if (!weather.isRefreshing())
        return;
    QSignalSpy refreshed(&weather, &WeatherModel::refreshed);
    if (!refreshed.wait(20000))
        qWarning("the weather refresh did not end");
}

void WindowHarness::waitForFeed()
{
    if (!waitUntilLoaded(m_window->reader().reader()))
        qWarning("the feed load did not end");
}

MainWindow& WindowHarness::startShown()
{
    start();
    m_window->show();
    m_window->activateWindow();
    // Failing only warns, so the test goes on even when the window never became active.
    if (!QTest::qWaitForWindowActive(m_window.get()))
        qWarning("the main window did not become active");
    return *m_window;
}

AddressOnlyHtmlView& WindowHarness::news() const
{
    // Valid only because create() makes every HTML view an AddressOnlyHtmlView.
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
    // Return submits the address as a user would, and the feed load it starts is then waited for.
    QTest::keyClick(box, Qt::Key_Return);
    waitForFeed();
}

void WindowHarness::clickEntry(QListWidget* list, int row)
{
    // The click lands on the row's centre, so the row must be visible in the viewport for it to
    // hit.
    const QRect r = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    waitForFeed();
}

namespace {

QString textOf(const QWidget* w)
{
    // A label that shows a picture has no caption to measure.
    if (const auto* label = qobject_cast<const QLabel*>(w))
        return label->pixmap().isNull() ? label->text() : QString();
    if (const auto* button = qobject_cast<const QAbstractButton*>(w))
        return button->text();
    return {};
}

} // namespace

// Where a control's text is drawn, in its parent's coordinates; its whole place when it shows no
// text (a picture, a box, a button's frame).
QRect drawnArea(const QWidget* w, const QString& text)
{
    const auto* label = qobject_cast<const QLabel*>(w);
    // For controls that are not labels, and for empty text, the area is the control's whole
    // geometry.
    if (!label || text.isEmpty())
        return w->geometry();
    const QFontMetrics metrics(w->font());
    const QRect room = w->contentsRect();
    // A wrapping label takes the height of its wrapped lines within its contents; any other label
    // takes one line at its full width.
    const QSize size = label->wordWrap() ? metrics.boundingRect(room, Qt::TextWordWrap, text).size()
                                         : metrics.size(0, text);
    // The text's size is placed by the label's alignment inside its contents, then moved into the
    // parent's coordinates: 40 wide, right-aligned in a room 100 wide from x 0, it starts at x 60,
    // plus the label's x.
    return QStyle::alignedRect(w->layoutDirection(), label->alignment(), size, room)
        .translated(w->pos());
}

QStringList captionsThatDoNotFit(const QWidget* window)
{
    QStringList out;
    for (const QWidget* w : window->findChildren<const QWidget*>()) {
        QString text = textOf(w);
        if (text.isEmpty() || !w->isVisibleTo(window))
            continue;
        text.remove(u'&'); // a mnemonic's marker takes no room
        const QFontMetrics metrics(w->font());
        QRect room = w->contentsRect();
        if (qobject_cast<const QAbstractButton*>(w))
            room.adjust(4, 0, -4, 0); // the button's frame
        const auto* label = qobject_cast<const QLabel*>(w);
        const bool wraps = label && label->wordWrap();
        // Text that does not wrap is measured as a single line at its full width.
        const QRect needed = wraps ? metrics.boundingRect(room, Qt::TextWordWrap, text)
                                   : QRect(room.topLeft(), metrics.size(0, text));
        const QString where = w->objectName() + QStringLiteral(" (\"") + text + u'"' + u')';
        // A caption that needs 120x16 in a 100x20 room is reported, since it is too wide.
        if (needed.width() > room.width() || needed.height() > room.height())
            out.append(where + QStringLiteral(" needs %1x%2, has %3x%4")
                                   .arg(needed.width())
                                   .arg(needed.height())
                                   .arg(room.width())
                                   .arg(room.height()));
        // Only labels are checked for overlap; other controls are checked only for fit.
        if (!label)
            continue;
        // The text as drawn against what the controls beside it draw; a pixel of the lines'
        // leading may touch.
        const QRect drawn = drawnArea(w, text).adjusted(0, 1, 0, -1);
        // Only direct siblings are compared, and drawnArea() gives both areas in the parent's
        // coordinates.
        for (const QWidget* sibling : w->parentWidget()->findChildren<const QWidget*>(
                 QString(), Qt::FindDirectChildrenOnly)) {
            if (sibling == w || !sibling->isVisibleTo(window))
                continue;
            const QString siblingText = textOf(sibling);
            if (drawnArea(sibling, siblingText).intersects(drawn))
                out.append(where + QStringLiteral(" runs into ") + sibling->objectName());
        }
    }
    return out;
}
