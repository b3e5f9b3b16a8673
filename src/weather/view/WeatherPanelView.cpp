#include "weather/view/WeatherPanelView.h"

#include "ui/ClickableLabel.h"
#include "ui/HtmlView.h"
#include "ui/Layout.h"
#include "weather/LocationCode.h"
#include "weather/Ticker.h"
#include "weather/WeatherModel.h"

#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>

#include <cstdlib>

WeatherPanelView::WeatherPanelView(WeatherPanelControls controls, WeatherModel& model,
                                   QObject* parent)
    : QObject(parent)
    , m_ui(controls)
    , m_model(model)
    , m_tickerLeft(Ticker::StartLeft)
{
    connect(&m_model, &WeatherModel::changed, this, &WeatherPanelView::render);
    connect(&m_model, &WeatherModel::pageChanged, this,
            [this](const QString& address) { m_ui.weatherPageView->navigate(address); });
    connect(m_ui.zipBox, &QLineEdit::returnPressed, this, &WeatherPanelView::onEnterInZipBox);
    connect(m_ui.weatherIcon, &ClickableLabel::clicked, this, &WeatherPanelView::onImageClicked);
    connect(m_ui.tickerTimer, &QTimer::timeout, this, &WeatherPanelView::onTickerFrame);
    m_tickerClock.start();
    connect(m_ui.weatherRefreshTimer, &QTimer::timeout, this,
            &WeatherPanelView::onSecondRefreshDue);
    m_shownIcon = m_model.captions().icon;
}

void WeatherPanelView::setTickerLeft(int twipsLeft)
{
    m_tickerLeft = twipsLeft;
    QLabel* ticker = m_ui.forecastTicker;
    const int dx = twips(twipsLeft) - ticker->x();
    if (dx == 0)
        return;
    // A step of the ticker scrolls what the strip shows, so that only the column of pixels it
    // uncovers is painted anew; a jump (a new start, the wrap) moves the label.
    QWidget* strip = m_ui.tickerViewport;
    if (strip->isVisible() && std::abs(dx) < strip->width())
        strip->scroll(dx, 0);
    else
        ticker->move(ticker->x() + dx, ticker->y());
}

void WeatherPanelView::advanceTicker(qint64 elapsedMs)
{
    const int distance = Ticker::distance(elapsedMs, m_carriedMicroTwips);
    if (distance > 0)
        setTickerLeft(
            Ticker::nextLeft(m_tickerLeft, pixelsToTwips(m_ui.forecastTicker->width()), distance));
}

void WeatherPanelView::onTickerFrame()
{
    // The ticker goes at its speed whatever the frame rate: it moves by the time since the last
    // frame. Moving the label repaints the strip it scrolls in, and nothing else.
    const qint64 elapsed = m_tickerClock.restart();
    const QWidget* window = m_ui.tickerViewport->window();
    if (window->isMinimized() || !m_ui.tickerViewport->isVisible())
        return;
    advanceTicker(elapsed);
}

void WeatherPanelView::render()
{
    const WeatherCaptions& c = m_model.captions();
    m_ui.cityLabel->setText(c.city);
    m_ui.temperatureLabel->setText(c.temperature);
    m_ui.temperatureLabel->adjustSize();
    showConditions(c.conditions);
    if (m_ui.forecastTicker->text() != c.forecast) {
        // The strip takes the focus: a screen reader reads the forecast from it.
        m_ui.tickerViewport->setAccessibleDescription(c.forecast);
        m_ui.forecastTicker->setText(c.forecast);
        m_ui.forecastTicker->adjustSize();
    }
    if (c.tickerColour) {
        QPalette p = m_ui.forecastTicker->palette();
        p.setColor(QPalette::WindowText, colorFromBgr(*c.tickerColour));
        m_ui.forecastTicker->setPalette(p);
    }
    if (c.icon != m_shownIcon) {
        m_shownIcon = c.icon;
        m_ui.weatherIcon->setPixmap(
            QIcon(WeatherDescriptionReader::iconPath(c.icon)).pixmap(QSize(50, 40)));
    }
    if (m_model.entries() != m_shownEntries) {
        m_shownEntries = m_model.entries();
        m_ui.weatherEntries->clear();
        m_ui.weatherEntries->addItems(m_shownEntries);
    }
    m_ui.weatherEntries->setCurrentRow(m_model.selectedEntry());
}

void WeatherPanelView::showConditions(const QString& conditions)
{
    QLabel* label = m_ui.conditionsLabel;
    if (!m_conditionsPlace.isValid())
        m_conditionsPlace = label->geometry();
    const QString& notice = m_model.notice();
    if (notice.isEmpty()) {
        label->setGeometry(m_conditionsPlace);
        label->setText(conditions);
        label->setToolTip(QString());
        return;
    }
    // The notice takes the whole line, as far as the weather icon; a long place name gives way
    // in the middle, and the tooltip holds all of it.
    QRect wide = m_conditionsPlace;
    wide.setRight(m_ui.weatherIcon->x() - 4);
    label->setGeometry(wide);
    const QFontMetrics metrics(label->font());
    label->setText(metrics.elidedText(notice, Qt::ElideMiddle, wide.width()));
    label->setToolTip(notice);
}

void WeatherPanelView::onImageClicked()
{
    // The location code stays as it is: only Enter on a place changes it.
    m_ui.zipBox->clear();
    m_ui.zipBox->setVisible(!m_ui.zipBox->isVisible());
    if (m_ui.zipBox->isVisible())
        m_ui.zipBox->setFocus(Qt::MouseFocusReason);
}

void WeatherPanelView::onEnterInZipBox()
{
    // Enter on no text, or on more text than names a place, leaves the box open as it is.
    if (const std::optional<QString> code = LocationCode::acceptedText(m_ui.zipBox->text()))
        acceptEnteredCode(*code);
}

void WeatherPanelView::acceptEnteredCode(const QString& code)
{
    m_model.changePlace(code);
    setTickerLeft(Ticker::RestartLeft);
    m_ui.zipBox->hide();
    m_ui.weatherRefreshTimer->start();
}

void WeatherPanelView::onSecondRefreshDue()
{
    if (m_model.isRefreshing()) {
        // The second refresh follows the first, on the timer's next tick after that one is
        // over, not on top of it.
        connect(
            &m_model, &WeatherModel::refreshed, m_ui.weatherRefreshTimer,
            [timer = m_ui.weatherRefreshTimer] { timer->start(); }, Qt::SingleShotConnection);
        return;
    }
    // A place that was not found is not asked for again: the panel stays as it was.
    if (!m_model.notice().isEmpty())
        return;
    m_model.refreshWeather();
    setTickerLeft(Ticker::RestartLeft);
    m_ui.zipBox->hide();
}
