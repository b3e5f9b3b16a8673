#pragma once

#include "core/ItemFields.h"
#include "weather/WeatherDescriptionReader.h"
#include "core/XmlDocument.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class DataRoot;
class HtmlView;
class WeatherSource;

// What the weather panel shows. The first values are the captions it starts with.
struct WeatherCaptions {
    QString city = QStringLiteral("Weather");
    QString temperature = QStringLiteral("MMMM");
    QString conditions = QStringLiteral("conditionsLabel");
    QString forecast = QStringLiteral("cityLabel");
    int icon = 1;
    std::optional<BgrColour> tickerColour; // the label's own colour until a forecast sets one

    bool operator==(const WeatherCaptions&) const = default;
};

// The weather panel without its widgets: the location code, the weather answer and its items,
// the weather page, and the captions read from the first item. The window shows what this holds
// (see WeatherPanelView); the command-line tool prints it.
class WeatherPanel {
public:
    WeatherPanel(const DataRoot& root, WeatherSource& source, HtmlView* wb);

    // The location code file <root>/Bar.ini.
    void readLocationCode();
    // Throws OperationFailed when the file cannot be written; the old file then stays.
    void writeLocationCode() const;

    // Fetch, select the first entry, show it. Each failing step is skipped.
    void refreshWeather();
    void loadWeatherList();
    // Makes entry i the selected entry and runs the selection action; nothing on no such entry.
    void selectWeatherEntry(int index);
    // Throws OperationFailed at the first step that fails.
    void showWeatherItem();

    // A fresh user action (start-up, a code entered, the delayed second fetch): the fallback to
    // the default code may run once again.
    void beginRefreshCycle() { m_fallbackTaken = false; }

    QString zipCode;

    const WeatherCaptions& captions() const { return m_captions; }
    const QStringList& entries() const { return m_entries; }
    int selectedEntry() const { return m_selected; }
    bool isRefreshing() const { return m_refreshDepth > 0; }

    // Called whenever the entries, the selection or the captions changed.
    std::function<void()> changed;
    // Lets queued window events run in the middle of a load; nothing by default.
    std::function<void()> letEventsRun;

private:
    void runWeatherSelectionAction();
    void notify();

    const DataRoot& m_root;
    WeatherSource& m_source;
    HtmlView* m_wb;

    XmlDocument m_weatherDocument;
    XmlNodeList m_weatherNodes;
    QStringList m_entries;
    int m_selected = -1;
    ItemFields m_item;
    WeatherCaptions m_captions;
    quint64 m_loadGeneration = 0;
    int m_refreshDepth = 0;
    bool m_fallbackTaken = false;
};
