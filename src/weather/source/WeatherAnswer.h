#pragma once

#include <QLatin1StringView>

// What the weather panel relies on in the item title of every weather answer, whoever composed
// it (a weather-forecast RSS service or the built-in source): a lead-in of fixed length, then
// the place and the time, or CityNotFound for a code the service does not know.
namespace WeatherAnswer {

inline constexpr int TitleLeadInLength = 15;
inline constexpr QLatin1StringView CityNotFound{"City not found"};

} // namespace WeatherAnswer
