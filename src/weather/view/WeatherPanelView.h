#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QRect>
#include <QStringList>

class ClickableLabel;
class HtmlView;
class QLabel;
class QLineEdit;
class QListWidget;
class QTimer;
class QWidget;
class WeatherModel;

// The controls of the weather panel; the main window lays them out.
struct WeatherPanelControls {
    QLabel* cityLabel = nullptr;
    QLabel* temperatureLabel = nullptr;
    QLabel* conditionsLabel = nullptr;
    QWidget* tickerViewport = nullptr;
    QLabel* forecastTicker = nullptr;
    ClickableLabel* weatherIcon = nullptr;
    QLineEdit* zipBox = nullptr;
    QListWidget* weatherEntries = nullptr;
    HtmlView* weatherPageView = nullptr;
    QTimer* tickerTimer = nullptr;
    QTimer* weatherRefreshTimer = nullptr;
};

// Shows a WeatherModel in its controls, scrolls the forecast ticker, and takes a new location
// (a ZIP code or a place) through the weather icon and the entry box.
class WeatherPanelView : public QObject {
    Q_OBJECT
public:
    WeatherPanelView(WeatherPanelControls controls, WeatherModel& model, QObject* parent = nullptr);

    // The ticker label's left edge, in twips.
    int tickerLeft() const { return m_tickerLeft; }
    void setTickerLeft(int twipsLeft);
    // Moves the ticker as far as `elapsedMs` takes it at its speed.
    void advanceTicker(qint64 elapsedMs);
    // Shows what the model holds now.
    void render();

private:
    void onImageClicked();
    void onEnterInZipBox();
    void acceptEnteredCode(const QString& code);
    // The conditions, or in their place what the model has to say about the place typed.
    void showConditions(const QString& conditions);
    void onSecondRefreshDue();

    WeatherPanelControls m_ui;
    WeatherModel& m_model;
    void onTickerFrame();

    int m_tickerLeft;
    int m_carriedMicroTwips = 0;
    QElapsedTimer m_tickerClock;
    int m_shownIcon = 0;
    QStringList m_shownEntries;
    // Where the conditions caption stands while it shows the conditions.
    QRect m_conditionsPlace;
};
