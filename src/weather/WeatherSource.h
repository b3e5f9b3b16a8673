#pragma once

#include "core/XmlDocument.h"

#include <QString>

class DocumentLoader;

// Where the weather answer for a location code comes from. An answer that cannot be had is an
// empty document; the panel then keeps what it showed.
class WeatherSource {
public:
    virtual ~WeatherSource() = default;
    virtual XmlDocument fetch(const QString& code) = 0;
};

// A weather-forecast RSS service: <service>/forecastrss?p=<code>.
class ServiceWeatherSource : public WeatherSource {
public:
    ServiceWeatherSource(DocumentLoader& loader, QString service);
    XmlDocument fetch(const QString& code) override;

private:
    DocumentLoader& m_loader;
    QString m_service;
};

// One fixed address, whatever the code: for reading a saved answer.
class FixedAddressWeatherSource : public WeatherSource {
public:
    FixedAddressWeatherSource(DocumentLoader& loader, QString address);
    XmlDocument fetch(const QString& code) override;

private:
    DocumentLoader& m_loader;
    QString m_address;
};

// No source at all: nothing is fetched and the panel keeps its captions.
class NoWeatherSource : public WeatherSource {
public:
    XmlDocument fetch(const QString&) override { return {}; }
};
