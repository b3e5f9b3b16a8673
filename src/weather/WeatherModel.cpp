#include "weather/WeatherModel.h"

#include "core/Failure.h"
#include "core/Logging.h"
#include "weather/LocationCode.h"
#include "weather/WeatherItem.h"
#include "weather/WeatherPage.h"
#include "weather/WeatherSource.h"

namespace {

QString childText(const XmlNode& item, QStringView name)
{
    const XmlNode child = item.selectSingleNode(name);
    if (child.isNull())
        throw OperationFailed(QStringLiteral("the weather item has no %1").arg(name));
    return child.text();
}

} // namespace

WeatherModel::WeatherModel(DataRoot root, WeatherSource& source, QObject* parent)
    : QObject(parent)
    , m_root(std::move(root))
    , m_source(source)
    , m_zipCode(LocationCode::DefaultCode)
{
}

WeatherModel::~WeatherModel()
{
    // A fetch still running uses the source: it is called off, and ends before the source can go.
    if (m_cancelLoad)
        m_cancelLoad->store(true);
    m_fetches.waitForDone();
}

void WeatherModel::readLocationCode()
{
    m_zipCode = LocationCode::read(m_root.locationCodeFile());
}

void WeatherModel::writeLocationCode() const
{
    orThrow(LocationCode::write(m_root.locationCodeFile(), m_zipCode));
}

void WeatherModel::refreshWeather()
{
    m_refreshing = true;
    m_fellBack = false;
    loadWeatherList();
}

void WeatherModel::changePlace(const QString& code)
{
    m_refreshing = true;
    m_notice.clear();
    Q_EMIT changed();
    startFetch(code, &WeatherModel::placeAnswered);
}

void WeatherModel::placeAnswered(const QString& code, Result<XmlDocument> document)
{
    if (document) {
        const XmlNode first = document->selectSingleNode(u"rss/channel/item");
        const XmlNode title = first.isNull() ? XmlNode() : first.selectSingleNode(u"title");
        if (!title.isNull() &&
            WeatherItem::isCityNotFound(WeatherItem::shortenedTitle(title.text()))) {
            qCInfo(lcWeather, "no place called %s; the panel stays", qPrintable(code));
            m_notice = QStringLiteral("No place called '%1' was found.").arg(code);
            m_refreshing = false;
            Q_EMIT changed();
            Q_EMIT refreshed();
            return;
        }
    }
    m_zipCode = code;
    // The place was the user's choice: it is shown as it is, never swapped for the default.
    m_fellBack = true;
    clearWeatherList();
    weatherListLoaded(code, std::move(document));
}

void WeatherModel::loadWeatherList()
{
    clearWeatherList();
    startFetch(m_zipCode, &WeatherModel::weatherListLoaded);
}

void WeatherModel::clearWeatherList()
{
    m_entries.clear();
    m_selected = -1;
    Q_EMIT pageChanged(QStringLiteral("about:blank"));
    m_item.clear();
    Q_EMIT changed();

    // The answer before goes first, so two never take memory at once.
    m_weatherDocument = XmlDocument();
    m_weatherNodes.clear();
}

void WeatherModel::startFetch(const QString& code, FetchDone done)
{
    const quint64 generation = ++m_loadGeneration;
    // The load before, if it still runs, is called off: nothing it brings would be shown.
    if (m_cancelLoad)
        m_cancelLoad->store(true);
    m_cancelLoad = std::make_shared<std::atomic_bool>(false);
    // The answer comes back to this thread through its event loop, also when it is at hand at
    // once: a refresh always ends after refreshWeather() has returned.
    m_fetches.start([this, source = &m_source, code, cancelled = m_cancelLoad, generation, done] {
        Result<XmlDocument> document = source->fetch(code, *cancelled);
        QMetaObject::invokeMethod(
            this,
            [this, generation, code, done, document = std::move(document)]() mutable {
                if (generation == m_loadGeneration) // else a newer load has taken over
                    (this->*done)(code, std::move(document));
            },
            Qt::QueuedConnection);
    });
}

void WeatherModel::weatherListLoaded(const QString& code, Result<XmlDocument> document)
{
    if (document) {
        m_weatherDocument = std::move(document).value();
        if (m_captions.conditions == WeatherCaptions::Unavailable)
            m_captions.conditions.clear();
    } else {
        qCInfo(lcWeather, "no weather for %s: %s", qPrintable(code), qPrintable(document.error()));
        m_captions.conditions = WeatherCaptions::Unavailable.toString();
    }

    m_weatherNodes = m_weatherDocument.selectNodes(u"rss/channel/item");
    for (const XmlNode& node : std::as_const(m_weatherNodes)) {
        // An item without a title gets no entry but keeps its slot, so entries and slots part
        // ways after it; the panel only ever shows the first entry.
        const XmlNode title = node.selectSingleNode(u"title");
        if (!title.isNull())
            m_entries.append(WeatherItem::listEntry(title.text()));
    }
    m_weatherNodes.append(XmlNode());
    Q_EMIT changed();

    selectWeatherEntry(0);
    // The service did not know the code: the default one instead, once per refresh, so a
    // service that knows no code at all cannot keep the panel fetching.
    if (!m_fellBack && WeatherItem::isCityNotFound(m_item.title)) {
        qCInfo(lcWeather, "no weather for %s; the default code instead", qPrintable(m_zipCode));
        m_fellBack = true;
        m_zipCode = LocationCode::DefaultCode;
        loadWeatherList();
        return;
    }
    m_refreshing = false;
    Q_EMIT refreshed();
}

void WeatherModel::selectWeatherEntry(int index)
{
    if (index < 0 || index >= m_entries.size())
        return;
    m_selected = index;
    Q_EMIT changed();
    skipOnFailure(lcWeather(), [&] { showWeatherItem(); });
    takeCaptions();
}

void WeatherModel::showWeatherItem()
{
    if (m_selected < 0 || m_selected >= m_weatherNodes.size() ||
        m_weatherNodes[m_selected].isNull())
        throw OperationFailed(QStringLiteral("no weather entry is selected"));
    const XmlNode node = m_weatherNodes[m_selected];
    m_item.title = childText(node, u"title");
    m_item.link = childText(node, u"link");
    m_item.description = childText(node, u"description");
    m_item.published = publishedText(node);
    WeatherPage::write(m_root, m_item);
    Q_EMIT pageChanged(m_root.weatherPage());
}

// The captions come from what showing the item read, also when it stopped half-way.
void WeatherModel::takeCaptions()
{
    m_item.title = WeatherItem::shortenedTitle(m_item.title);
    if (const auto city = WeatherItem::cityCaption(m_item.title))
        m_captions.city = *city;

    const WeatherPanelUpdate update =
        WeatherDescriptionReader::readWeatherDescription(m_item.description);
    if (update.temperature)
        m_captions.temperature = *update.temperature;
    if (update.conditions)
        m_captions.conditions = *update.conditions;
    if (update.forecast)
        m_captions.forecast = *update.forecast;
    if (update.icon)
        m_captions.icon = *update.icon;
    if (update.tickerColour)
        m_captions.tickerColour = update.tickerColour;
    Q_EMIT changed();
}
