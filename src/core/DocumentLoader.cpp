#include "core/DocumentLoader.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace {

FetchResult failed(const QString& why)
{
    FetchResult r;
    r.error = why;
    return r;
}

bool startsWithScheme(const QString& address, QLatin1StringView scheme)
{
    return address.startsWith(scheme, Qt::CaseInsensitive);
}

QString sizeText(qint64 bytes)
{
    return QStringLiteral("%1 MiB").arg(bytes / (1024 * 1024));
}

} // namespace

DocumentLoader::DocumentLoader()
    : DocumentLoader(Limits{})
{
}

DocumentLoader::DocumentLoader(Limits limits)
    : m_limits(limits)
{
}

DocumentLoader::~DocumentLoader() = default;

FetchResult DocumentLoader::fetch(const QString& address)
{
    if (address.isEmpty())
        return failed(QStringLiteral("no address given"));
    if (startsWithScheme(address, QLatin1StringView("http://")) ||
        startsWithScheme(address, QLatin1StringView("https://")))
        return fetchNetwork(address);
    if (startsWithScheme(address, QLatin1StringView("file:"))) {
        const QUrl url(address);
        if (!url.isValid() || !url.isLocalFile())
            return failed(QStringLiteral("not a local file address: %1").arg(address));
        return fetchFile(url.toLocalFile());
    }
    const QUrl asUrl(address);
    if (asUrl.isValid() && asUrl.scheme().size() > 1)
        return failed(QStringLiteral("cannot fetch %1 addresses").arg(asUrl.scheme()));
    return fetchFile(address);
}

FetchResult DocumentLoader::fetchFile(const QString& path) const
{
    const QFileInfo info(path);
    if (!info.exists())
        return failed(QStringLiteral("no such file: %1").arg(path));
    if (!info.isFile())
        return failed(QStringLiteral("not a file: %1").arg(path));
    if (info.size() > m_limits.maxBytes)
        return failed(
            QStringLiteral("the document is larger than %1").arg(sizeText(m_limits.maxBytes)));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failed(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    FetchResult r;
    r.body = file.readAll();
    if (r.body.size() > m_limits.maxBytes)
        return failed(
            QStringLiteral("the document is larger than %1").arg(sizeText(m_limits.maxBytes)));
    r.ok = true;
    return r;
}

FetchResult DocumentLoader::fetchNetwork(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return failed(QStringLiteral("not a valid address: %1").arg(address));
    if (!m_network)
        m_network = std::make_unique<QNetworkAccessManager>();

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(m_limits.maxRedirects);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("TarnelRSS/1.0"));
    request.setRawHeader("Accept",
                         "application/rss+xml, application/xml;q=0.9, text/xml;q=0.9, */*;q=0.5");

    std::unique_ptr<QNetworkReply> reply(m_network->get(request));
    QByteArray body;
    bool timedOut = false;
    bool tooLarge = false;

    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
        body += reply->readAll();
        if (body.size() > m_limits.maxBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &loop,
                     [&](qint64, qint64 total) {
                         if (total > m_limits.maxBytes && !tooLarge) {
                             tooLarge = true;
                             reply->abort();
                         }
                     });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    deadline.start(m_limits.timeout);

    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    deadline.stop();
    if (!reply->isFinished()) {
        // The event loop was told to end (the program is quitting) before the answer came.
        reply->abort();
        return failed(QStringLiteral("the fetch was cancelled"));
    }
    if (!tooLarge && reply->error() == QNetworkReply::NoError) {
        body += reply->readAll();
        tooLarge = body.size() > m_limits.maxBytes;
    }

    if (timedOut)
        return failed(QStringLiteral("no complete answer within %1 s")
                          .arg(double(m_limits.timeout.count()) / 1000.0));
    if (tooLarge)
        return failed(
            QStringLiteral("the document is larger than %1").arg(sizeText(m_limits.maxBytes)));
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 400) {
        const QString reason =
            reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        return failed(QStringLiteral("the server answered HTTP %1%2")
                          .arg(status)
                          .arg(reason.isEmpty() ? QString() : u' ' + reason));
    }
    if (reply->error() != QNetworkReply::NoError)
        return failed(reply->errorString());
    if (status >= 300)
        return failed(
            QStringLiteral("the server answered HTTP %1 without a usable redirect").arg(status));

    FetchResult r;
    r.ok = true;
    r.body = std::move(body);
    return r;
}
