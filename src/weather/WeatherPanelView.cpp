/*
 * Connects the window's widgets to a WeatherPanel. render() copies the panel's captions, entries
 * and selection into the labels and the list, touching only what changed. Timer1 scrolls the
 * ticker label. Clicking the image shows or hides the code box, and key presses in that box go
 * through LocationCode::keyAction(). An accepted code refreshes at once and starts Timer2, whose
 * timeout runs a second refresh once no refresh is under way.
 */
#include "WeatherPanelView.h"

#include "ClickableLabel.h"
#include "Layout.h"
#include "LocationCode.h"
#include "PendingEvents.h"
#include "Ticker.h"
#include "WeatherPanel.h"

#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>

WeatherPanelView::WeatherPanelView(WeatherPanelControls controls, WeatherPanel& panel,
                                   QObject* parent)
    : QObject(parent)
    , m_ui(controls)
    , m_panel(panel)
    , m_tickerLeft(Ticker::StartLeft)
{
    // The panel calls back here on every change, and it lets pending window events run in the
    // middle of a load.
    m_panel.changed = [this] { render(); };
    m_panel.letEventsRun = [] { letPendingEventsRun(); };
    m_ui.txtZip->installEventFilter(this);
    connect(m_ui.Image1, &ClickableLabel::clicked, this, &WeatherPanelView::onImageClicked);
    connect(m_ui.Timer1, &QTimer::timeout, this, &WeatherPanelView::tick);
    connect(m_ui.Timer2, &QTimer::timeout, this, &WeatherPanelView::onSecondRefreshDue);
    // The shown icon starts as the panel's, so render() loads a picture only once the icon
    // changes.
    m_shownIcon = m_panel.captions().icon;
}

void WeatherPanelView::setTickerLeft(int twipsLeft)
{
    m_tickerLeft = twipsLeft;
    // The position is kept in twips and converted to pixels only for the move.
    m_ui.labelweather2->move(twips(twipsLeft), m_ui.labelweather2->y());
}

void WeatherPanelView::tick()
{
    // The label's width is scaled by 15 so it is in the same unit as the stored left position.
    setTickerLeft(Ticker::nextLeft(m_tickerLeft, m_ui.labelweather2->width() * 15));
}

void WeatherPanelView::render()
{
    const WeatherCaptions& c = m_panel.captions();
    m_ui.labelweather1->setText(c.labelweather1);
    m_ui.Label7->setText(c.Label7);
    m_ui.Label7->adjustSize();
    m_ui.LabelCurrent->setText(c.LabelCurrent);
    // Only a changed text resizes the label, so a scrolling ticker keeps its size between renders.
    if (m_ui.labelweather2->text() != c.labelweather2) {
        m_ui.labelweather2->setText(c.labelweather2);
        m_ui.labelweather2->adjustSize();
    }
    // Without a forecast colour the label keeps the colour it already has.
    if (c.tickerColour) {
        QPalette p = m_ui.labelweather2->palette();
        p.setColor(QPalette::WindowText, colorFromBgr(*c.tickerColour));
        m_ui.labelweather2->setPalette(p);
    }
    if (c.icon != m_shownIcon) {
        m_shownIcon = c.icon;
        m_ui.Image1->setPixmap(
            QIcon(WeatherDescriptionReader::iconPath(c.icon)).pixmap(QSize(50, 40)));
    }
    // The list is rebuilt only when the entries differ; the row is set on every render, and -1
    // leaves no row current.
    if (m_panel.entries() != m_shownEntries) {
        m_shownEntries = m_panel.entries();
        m_ui.lstHeadlinesweather->clear();
        m_ui.lstHeadlinesweather->addItems(m_shownEntries);
    }
    m_ui.lstHeadlinesweather->setCurrentRow(m_panel.selectedEntry());
}

void WeatherPanelView::onImageClicked()
{
    // The location code stays as it is: only Enter on a code changes it.
    m_ui.txtZip->clear();
    // The box is cleared first, so it always opens empty.
    m_ui.txtZip->setVisible(!m_ui.txtZip->isVisible());
    if (m_ui.txtZip->isVisible())
        m_ui.txtZip->setFocus(Qt::MouseFocusReason);
}

void WeatherPanelView::acceptEnteredCode()
{
    // keyAction() has already accepted this text, so it becomes the code unchecked.
    m_panel.zipCode = m_ui.txtZip->text();
    m_panel.beginRefreshCycle();
    m_panel.RefreshWeather();
    setTickerLeft(Ticker::RestartLeft);
    m_ui.txtZip->hide();
    // Timer2's timeout runs the second refresh.
    m_ui.Timer2->start();
}

void WeatherPanelView::onSecondRefreshDue()
{
    // Timer2 is restarted instead of nesting a refresh inside a running one.
    if (m_panel.isRefreshing()) {
        // Never a refresh inside another: try again once this one is over.
        m_ui.Timer2->start();
        return;
    }
    // The hidden box keeps the accepted text, so a valid code is taken once more; otherwise the
    // panel's current code stays.
    if (LocationCode::isZipCode(m_ui.txtZip->text()))
        m_panel.zipCode = m_ui.txtZip->text();
    m_panel.beginRefreshCycle();
    m_panel.RefreshWeather();
    setTickerLeft(Ticker::RestartLeft);
    m_ui.txtZip->hide();
}

bool WeatherPanelView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_ui.txtZip || event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (!enter && key->text().isEmpty())
        return false; // keys that type nothing (arrows, Home) just move the cursor
    // Enter maps to LocationCode::EnterKey; any other key maps to the code of the first character
    // it types.
    const int code = enter ? LocationCode::EnterKey : key->text().at(0).unicode();
    switch (LocationCode::keyAction(m_ui.txtZip->text(), code)) {
    case LocationCode::KeyAction::Accept:
        acceptEnteredCode();
        return true;
    case LocationCode::KeyAction::Type:
        return false;
    // The box is emptied; only Enter is consumed, so a typed character lands in the emptied box.
    case LocationCode::KeyAction::EmptyThenType:
        m_ui.txtZip->clear();
        return enter;
    }
    return false;
}
