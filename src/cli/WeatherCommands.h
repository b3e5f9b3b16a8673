#pragma once

#include <QCommandLineOption>

class DataRoot;
class DocumentLoader;
class QCommandLineParser;

// tarnel-feed's look at the built-in weather source: --weather-source TEXT prints the weather
// answer composed for a ZIP code, a place name or a postal code, --units chooses its unit.
class WeatherSourceCommand {
public:
    WeatherSourceCommand();

    void addOptions(QCommandLineParser& options) const;
    bool isWanted(const QCommandLineParser& options) const;
    // The exit status: 0 printed, 1 bad arguments, 2 no weather to be had.
    int run(const QCommandLineParser& options, const DataRoot& root, DocumentLoader& loader) const;

private:
    QCommandLineOption m_source;
    QCommandLineOption m_units;
};
