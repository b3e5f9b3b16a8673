/*
 * Runs the one weather-source command. The constructor builds --weather-source and --units, and
 * addOptions must put them on the parser before it processes the command line, since isWanted and
 * run query the parser for these same option objects. run reads the weather settings from the data
 * root and lets --units override their unit for this run only. It then has OpenMeteoWeatherSource
 * compose an answer for the text, using the APIs from the settings, and writes the answer's bytes
 * to stdout.
 */
#include "cli/WeatherCommands.h"

#include "core/DataRoot.h"
#include "weather/OpenMeteoWeatherSource.h"
#include "weather/WeatherSettings.h"

#include <QCommandLineParser>

#include <cstdio>

namespace {

constexpr int ExitUsage = 1;
// Exit status when the source cannot compose an answer for the text.
constexpr int ExitNoWeather = 2;

} // namespace

WeatherSourceCommand::WeatherSourceCommand()
    : m_source(QStringLiteral("weather-source"),
               QStringLiteral("Print the weather answer the built-in source composes for TEXT: a "
                              "US ZIP code, a place name or a postal code, looked up as the "
                              "weather panel does with the APIs set in the settings file."),
               QStringLiteral("TEXT"))
    , m_units(QStringLiteral("units"),
              QStringLiteral("With --weather-source: temperatures in UNITS (auto, celsius or "
                             "fahrenheit) rather than as the settings file says."),
              QStringLiteral("UNITS"))
{
}

void WeatherSourceCommand::addOptions(QCommandLineParser& options) const
{
    options.addOption(m_source);
    options.addOption(m_units);
}

bool WeatherSourceCommand::isWanted(const QCommandLineParser& options) const
{
    return options.isSet(m_source);
}

int WeatherSourceCommand::run(const QCommandLineParser& options, const DataRoot& root,
                              DocumentLoader& loader) const
{
    const auto fail = [](int code, const QString& message) {
        std::fprintf(stderr, "tarnel-feed: %s\n", qPrintable(message));
        return code;
    };
    // This is a local copy, so a --units override changes only this run.
    WeatherSettings settings = WeatherSettings::read(root);
    if (options.isSet(m_units)) {
        const std::optional<WeatherSettings::Units> units =
            WeatherSettings::parseUnits(options.value(m_units));
        // A bad unit is refused before any lookup is made.
        if (!units)
            return fail(ExitUsage, QStringLiteral("--units takes auto, celsius or fahrenheit"));
        settings.units = *units;
    }
    const QString text = options.value(m_source);
    // The temperature unit is taken after the override, so that --units reaches the source.
    OpenMeteoWeatherSource source(loader, settings.forecastApi, settings.geocodingApi,
                                  settings.temperatureUnit());
    const Result<QByteArray> document = source.compose(text);
    if (!document)
        return fail(ExitNoWeather,
                    QStringLiteral("no weather for %1: %2").arg(text, document.error()));
    // The composed bytes are written unchanged, with no line end added.
    std::fwrite(document->constData(), 1, size_t(document->size()), stdout);
    return 0;
}
