#pragma once

#include "core/XmlDocument.h"

#include <QString>

#include <atomic>

class DocumentLoader;

// Where the weather answer for a location code comes from. An answer that cannot be had is a
// failure saying why; the panel then keeps what it showed. fetch() waits for the answer and may
// run on any thread; `cancelled`, set from another thread, calls it off.
class WeatherSource {
public:
    virtual ~WeatherSource() = default;
    virtual Result<XmlDocument> fetch(const QString& code, const std::atomic_bool& cancelled) = 0;
};

// A weather-forecast RSS service: <service>/forecastrss?p=<code>.
class ServiceWeatherSource : public WeatherSource {
public:
    ServiceWeatherSource(DocumentLoader& loader, QString service);
    Result<XmlDocument> fetch(const QString& code, const std::atomic_bool& cancelled) override;

    // service, "/forecastrss?p=" and the code, percent-encoded (a ZIP code stays as it is):
    // the service address is the user's setting and is not second-guessed.
    static QString address(const QString& service, const QString& code);

private:
    DocumentLoader& m_loader;
    QString m_service;
};
