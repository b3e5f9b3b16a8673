#pragma once

#include <QLatin1StringView>
#include <QString>

#include <array>
#include <optional>

// Colours in the order the panel's settings use them: 0x00BBGGRR, red in the low byte.
using BgrColour = quint32;

// What the weather panel changes after reading one description. A field left empty means the
// reader stopped before reaching it, and the control keeps what it showed.
struct WeatherPanelUpdate {
    std::optional<QString> temperature{}; // temperature
    std::optional<QString> conditions{};  // current conditions and ": "
    std::optional<QString> forecast{};    // forecast text for the ticker
    std::optional<int> icon{};            // 1..IconCount
    std::optional<BgrColour> tickerColour{};

    bool operator==(const WeatherPanelUpdate&) const = default;
};

struct WeatherKeyword {
    QLatin1StringView keyword;
    int icon;
    BgrColour colour;
};

// Reads the service's description text by its fixed layout: markup removed, then the pieces cut
// out by character positions and the marker words "Forecast", "Full Forecast" and "Forecast:".
// The service's layout is the contract, so the positions are kept exactly, odd ones included.
class WeatherDescriptionReader {
public:
    static constexpr int IconCount = 11;
    // The picture shown until weather has been read: no weather at all.
    static constexpr int NoDataIcon = 0;
    static constexpr BgrColour Red = 0x0000FF;
    static constexpr BgrColour Black = 0x000000;

    // Rows are tried in order and the last one found in the head of the text wins, which is why
    // the more specific phrases ("partly sunny", "heavy snow") come after the plain words.
    static constexpr std::array<WeatherKeyword, 17> Keywords{{
        {QLatin1StringView("Hurricane"), 9, Red},
        {QLatin1StringView("Tornado"), 9, Red},
        {QLatin1StringView("Blizzard"), 6, Red},
        {QLatin1StringView("haz"), 10, Black},
        {QLatin1StringView("fog"), 11, Black},
        {QLatin1StringView("sunny"), 1, Black},
        {QLatin1StringView("fair"), 2, Black},
        {QLatin1StringView("hot"), 1, Black},
        {QLatin1StringView("partly sunny"), 2, Black},
        {QLatin1StringView("cloudy"), 3, Black},
        {QLatin1StringView("rain"), 4, Black},
        {QLatin1StringView("snow"), 5, Black},
        {QLatin1StringView("heavy snow"), 6, Black},
        {QLatin1StringView("windy"), 7, Black},
        {QLatin1StringView("clear"), 8, Black},
        {QLatin1StringView("Thunder"), 9, Black},
        {QLatin1StringView("Lightning"), 9, Black},
    }};

    static WeatherPanelUpdate readWeatherDescription(const QString& description);

    // Drops every stretch from "<" to the next ">" and from "&" to the next ";", ends included;
    // an unclosed stretch runs to the end of the text.
    static QString stripMarkup(const QString& description);

    // ":/icons/weather-NN.svg" for 1..IconCount, ":/icons/weather-none.svg" for NoDataIcon; an
    // empty text for any other number.
    static QString iconPath(int icon);

    // "&H00BBGGRR": eight upper-case hex digits, as the panel's colours are usually written.
    static QString colourText(BgrColour colour);
};
