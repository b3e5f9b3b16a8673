#pragma once

#include "weather/source/AnswerCache.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <functional>

// The weather address answered without a weather service: the code's place from the ZIP table,
// one forecast request through the caller's fetch, and the RSS document composed from the
// answer. A code the table lacks is answered without any request.
class BuiltInWeatherSource {
public:
    struct Fetched {
        bool ok = false;
        QByteArray body;
        QString error; // why the fetch failed, one line
    };
    using Fetch = std::function<Fetched(const QUrl&)>;

    struct Result {
        bool ok = false;
        QByteArray document; // the RSS document when ok
        QString error;       // why not, one line
    };

    explicit BuiltInWeatherSource(Fetch fetch, AnswerCache::Clock clock = {});

    // The API base of OpenMeteoForecast::forecastUrl; empty for the public service.
    void setApiBase(const QString& apiBase) { m_apiBase = apiBase; }

    // The document for code. Within a minute, the same request is answered from the last good
    // answer; a failed fetch or an answer that cannot be read is not kept.
    Result document(QStringView code);

private:
    Fetch m_fetch;
    QString m_apiBase;
    AnswerCache m_cache;
};
