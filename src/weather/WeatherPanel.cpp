/*
 * The weather panel without its widgets. It reads and writes the location code, fetches the answer
 * for zipCode and lists the titled items as entries. It then selects the first entry, writes its
 * page and points the HtmlView at it, and fills the captions from the item. refreshWeather() runs
 * its three steps each under skipOnFailure, so a step that fails does not stop the next.
 * m_loadGeneration lets a load started from events that run mid-load overtake the older one. Every
 * change reaches the window through notify() and the changed callback.
 */
#include "weather/WeatherPanel.h"

#include "core/DataRoot.h"
#include "core/Failure.h"
#include "ui/HtmlView.h"
#include "weather/LocationCode.h"
#include "weather/WeatherItem.h"
#include "weather/WeatherSource.h"

namespace {

// A missing child throws, naming it, so showWeatherItem() stops at the first field the item lacks.
QString childText(const XmlNode& item, QStringView name)
{
    const XmlNode child = item.selectSingleNode(name);
    if (child.isNull())
        throw OperationFailed(QStringLiteral("the weather item has no %1").arg(name));
    return child.text();
}

} // namespace

// The panel holds the default code until readLocationCode() replaces it.
WeatherPanel::WeatherPanel(const DataRoot& root, WeatherSource& source, HtmlView* wb)
    : zipCode(LocationCode::DefaultCode)
    , m_root(root)
    , m_source(source)
    , m_wb(wb)
{
}

void WeatherPanel::readLocationCode()
{
    zipCode = LocationCode::read(m_root.locationCodeFile());
}

void WeatherPanel::writeLocationCode() const
{
    // The file helper reports failure as false; it becomes an exception naming the file.
    if (!LocationCode::write(m_root.locationCodeFile(), zipCode))
        throw OperationFailed(QStringLiteral("cannot write %1").arg(m_root.locationCodeFile()));
}

// The depth counts nested refreshes, since the fallback in showWeatherItem() calls
// refreshWeather() from inside one. isRefreshing() therefore stays true until the outermost call
// ends.
void WeatherPanel::refreshWeather()
{
    ++m_refreshDepth;
    skipOnFailure([&] { loadWeatherList(); });
    skipOnFailure([&] { selectWeatherEntry(0); });
    skipOnFailure([&] { showWeatherItem(); });
    --m_refreshDepth;
}

void WeatherPanel::loadWeatherList()
{
    // Each load takes a new number; a check after the events have run and after the fetch drops
    // this load once a newer one has taken it.
    const quint64 generation = ++m_loadGeneration;
    m_entries.clear();
    m_selected = -1;
    if (m_wb)
        m_wb->navigate(QStringLiteral("about:blank"));
    m_item.clear();
    notify();
    if (letEventsRun)
        letEventsRun();
    if (generation != m_loadGeneration)
        return; // a newer load has taken over

    // The old answer is dropped before the fetch, so no stale document outlives a load.
    m_weatherDocument = XmlDocument();
    XmlDocument document = m_source.fetch(zipCode);
    if (generation != m_loadGeneration)
        return;
    m_weatherDocument = std::move(document);

    m_weatherNodes = m_weatherDocument.selectNodes(u"rss/channel/item");
    for (const XmlNode& node : std::as_const(m_weatherNodes)) {
        // An item without a title gets no entry but keeps its slot, so entries and slots part
        // ways after it; the panel only ever shows the first entry.
        const XmlNode title = node.selectSingleNode(u"title");
        if (!title.isNull())
            m_entries.append(WeatherItem::listEntry(title.text()));
    }
    // A null slot goes past the last item. For example, two titled items give two entries and
    // three slots, and showWeatherItem() throws on the null slot.
    m_weatherNodes.append(XmlNode());
    notify();
    if (letEventsRun)
        letEventsRun();
}

void WeatherPanel::selectWeatherEntry(int index)
{
    // An empty list makes even index 0 return here, without notifying.
    if (index < 0 || index >= m_entries.size())
        return;
    m_selected = index;
    notify();
    runWeatherSelectionAction();
}

void WeatherPanel::runWeatherSelectionAction()
{
    // A failure to show is skipped, and the captions are still taken from whatever m_item holds;
    // after a fresh load that is the cleared item.
    skipOnFailure([&] { showWeatherItem(); });
    // The title is shortened before the city caption is read from it.
    m_item.title = WeatherItem::shortenedTitle(m_item.title);
    if (const auto city = WeatherItem::cityCaption(m_item.title))
        m_captions.city = *city;

    // Each caption is replaced only when the description yields that value; the others keep what
    // they showed.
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
    notify();
}

void WeatherPanel::showWeatherItem()
{
    // The title tested here is the one an earlier call stored. In refreshWeather() the selection
    // step fills m_item, and the following showWeatherItem() call is the one that finds the
    // not-found title.
    if (WeatherItem::isCityNotFound(m_item.title)) {
        // The service did not know the code: fall back to the default one, once per action, so
        // a service that knows no code at all cannot keep the panel fetching.
        if (m_fallbackTaken)
            return;
        m_fallbackTaken = true;
        zipCode = LocationCode::DefaultCode;
        // This nested refresh raises the depth to 2 while it runs.
        refreshWeather();
        return;
    }
    if (m_selected < 0 || m_selected >= m_weatherNodes.size() ||
        m_weatherNodes[m_selected].isNull())
        throw OperationFailed(QStringLiteral("no weather entry is selected"));
    const XmlNode node = m_weatherNodes[m_selected];
    m_item.title = childText(node, u"title");
    m_item.link = childText(node, u"link");
    m_item.description = childText(node, u"description");
    m_item.published = publishedText(node);
    // The page file is written before the view navigates to it, so the view loads the new page.
    WeatherItem::writeWeatherPage(m_root.weatherPage(), m_item);
    if (m_wb)
        m_wb->navigate(m_root.weatherPage());
}

void WeatherPanel::notify()
{
    if (changed)
        changed();
}
