#pragma once

#include "core/DataRoot.h"
#include "core/ItemFields.h"
#include "core/XmlDocument.h"
#include "weather/WeatherDescriptionReader.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <optional>

class WeatherSource;

// What the weather panel shows. The first values are what it shows before any weather has been
// read: no temperature, conditions or forecast, and the "no data" picture.
struct WeatherCaptions {
    // The conditions caption while the weather cannot be had.
    static constexpr QStringView Unavailable = u"Weather unavailable";

    QString city = QStringLiteral("Weather");
    QString temperature;
    QString conditions;
    QString forecast;
    int icon = WeatherDescriptionReader::NoDataIcon;
    std::optional<BgrColour> tickerColour; // the label's own colour until a forecast sets one

    bool operator==(const WeatherCaptions&) const = default;
};

// The weather panel without its widgets: the location code, the weather answer and its entries,
// the weather page, and the captions read from the first entry. The window shows what this
// holds (see WeatherPanelView); the command-line tool prints it.
class WeatherModel : public QObject {
    Q_OBJECT
public:
    WeatherModel(DataRoot root, WeatherSource& source, QObject* parent = nullptr);
    ~WeatherModel() override;

    // The location code, as text: leading zeros stay.
    const QString& zipCode() const { return m_zipCode; }
    void setZipCode(const QString& code) { m_zipCode = code; }

    // The location code file <root>/Bar.ini.
    void readLocationCode();
    // Throws OperationFailed when the file cannot be written; the old file then stays.
    void writeLocationCode() const;

    // Fetches the weather for the code and shows its first entry. When the service does not
    // know the code, the same once more for the default code. A failed fetch lists nothing,
    // leaves the other captions as they were and says "Weather unavailable" in the conditions'
    // caption until a refresh succeeds.
    //
    // It returns at once: the fetch runs on a thread of its own, and refreshed() says when all
    // of it is done. A refresh started meanwhile overtakes this one, which then changes nothing.
    void refreshWeather();

    // Fetches the weather for a place the user typed, the panel left as it is meanwhile. A place
    // the service does not know changes nothing: the code, the entries, the page and the
    // captions stay, and notice() says so until the next place is tried. Any other answer makes
    // code the location code and is shown as a refresh shows it (a failed fetch included), with
    // no fallback to the default code. It returns at once, as refreshWeather() does.
    void changePlace(const QString& code);
    // What the panel has to say about the last place tried, or empty text.
    const QString& notice() const { return m_notice; }

    const WeatherCaptions& captions() const { return m_captions; }
    const QStringList& entries() const { return m_entries; }
    int selectedEntry() const { return m_selected; }
    bool isRefreshing() const { return m_refreshing; }

Q_SIGNALS:
    // The entries, the selection or the captions changed.
    void changed();
    // The weather page view should show this page ("about:blank" or the weather page).
    void pageChanged(const QString& address);
    // A refresh has come to its end (an overtaken one never does).
    void refreshed();

private:
    // Empties the entries and starts the fetch for the code.
    void loadWeatherList();
    // Empties the entries, the page and the item, as a new load does.
    void clearWeatherList();
    // Starts the fetch for code on the fetch thread; done runs with the answer on this thread,
    // unless a newer fetch has started meanwhile.
    using FetchDone = void (WeatherModel::*)(const QString& code, Result<XmlDocument> document);
    void startFetch(const QString& code, FetchDone done);
    void placeAnswered(const QString& code, Result<XmlDocument> document);
    // The answer of the load under way has arrived.
    void weatherListLoaded(const QString& code, Result<XmlDocument> document);
    // Makes entry i the selected entry and shows it: the page, then the captions.
    void selectWeatherEntry(int index);
    // Throws OperationFailed at the first step that fails.
    void showWeatherItem();
    void takeCaptions();

    DataRoot m_root;
    WeatherSource& m_source;
    QString m_zipCode;

    XmlDocument m_weatherDocument;
    XmlNodeList m_weatherNodes;
    QStringList m_entries;
    int m_selected = -1;
    ItemFields m_item;
    WeatherCaptions m_captions;
    quint64 m_loadGeneration = 0;
    bool m_refreshing = false;
    bool m_fellBack = false;
    QString m_notice;
    // Set to call off the load that runs now.
    std::shared_ptr<std::atomic_bool> m_cancelLoad;
    // The fetches run here, off the window's thread: a source fetches and waits as it likes.
    QThreadPool m_fetches;
};
