#pragma once

#include <QLatin1StringView>

// The unit of every temperature in a composed weather answer: the forecast API is asked for it,
// and the document names it after the current temperature.
enum class TemperatureUnit { Fahrenheit, Celsius };

namespace TemperatureUnits {

// "F" or "C", as the current line writes it ("Light Rain,  9 C").
constexpr char letter(TemperatureUnit unit)
{
    return unit == TemperatureUnit::Celsius ? 'C' : 'F';
}

// The forecast API's temperature_unit value.
constexpr QLatin1StringView apiName(TemperatureUnit unit)
{
    return unit == TemperatureUnit::Celsius ? QLatin1StringView("celsius")
                                            : QLatin1StringView("fahrenheit");
}

} // namespace TemperatureUnits
