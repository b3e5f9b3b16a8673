#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <memory>

class QNetworkAccessManager;

struct FetchResult {
    bool ok = false;
    QByteArray body;
    QString error; // one line, for people: why the fetch failed
};

// Fetches the bytes at an address: http and https through Qt Network, local paths and file:
// URLs from disk. The call is synchronous for its caller, but while a network fetch waits the
// thread keeps running its timers and painting (user input stays queued until later).
class DocumentLoader {
public:
    struct Limits {
        std::chrono::milliseconds timeout{30000};
        qint64 maxBytes = 64 * 1024 * 1024;
        int maxRedirects = 10;
    };

    DocumentLoader();
    explicit DocumentLoader(Limits limits);
    ~DocumentLoader();
    DocumentLoader(const DocumentLoader&) = delete;
    DocumentLoader& operator=(const DocumentLoader&) = delete;

    FetchResult fetch(const QString& address);

    const Limits& limits() const { return m_limits; }
    void setLimits(const Limits& limits) { m_limits = limits; }

private:
    FetchResult fetchNetwork(const QString& address);
    FetchResult fetchFile(const QString& path) const;

    Limits m_limits;
    std::unique_ptr<QNetworkAccessManager> m_network;
};
