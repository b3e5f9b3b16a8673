#include "core/DocumentLoader.h"

#include "core/HttpExchange.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>

#include <memory>

namespace {

bool startsWithScheme(const QString& address, QLatin1StringView scheme)
{
    return address.startsWith(scheme, Qt::CaseInsensitive);
}

bool isWebScheme(const QString& scheme)
{
    return scheme == QLatin1StringView("http") || scheme == QLatin1StringView("https");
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

FetchJob* DocumentLoader::start(const QString& address, QObject* parent)
{
    auto* job = new FetchJob(m_limits, parent);
    if (address.isEmpty()) {
        job->fail(QStringLiteral("no address given"));
    } else if (startsWithScheme(address, QLatin1StringView("http://")) ||
               startsWithScheme(address, QLatin1StringView("https://"))) {
        const QUrl url(address, QUrl::StrictMode);
        if (!url.isValid() || url.host().isEmpty())
            job->fail(QStringLiteral("not a valid address: %1").arg(address));
        else
            job->startNetwork(url);
    } else if (startsWithScheme(address, QLatin1StringView("file:"))) {
        const QUrl url(address);
        if (!url.isValid() || !url.isLocalFile())
            job->fail(QStringLiteral("not a local file address: %1").arg(address));
        else
            job->startFile(url.toLocalFile());
    } else if (const QUrl asUrl(address); asUrl.isValid() && asUrl.scheme().size() > 1) {
        job->fail(QStringLiteral("cannot fetch %1 addresses").arg(asUrl.scheme()));
    } else {
        job->startFile(address);
    }
    return job;
}

FetchResult DocumentLoader::fetch(const QString& address, const std::atomic_bool* cancelled)
{
    const std::unique_ptr<FetchJob> job(start(address));
    if (!job->isFinished()) {
        QEventLoop loop;
        QObject::connect(job.get(), &FetchJob::finished, &loop, &QEventLoop::quit);
        QTimer watch;
        if (cancelled) {
            QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
                if (cancelled->load())
                    loop.quit();
            });
            watch.start(std::chrono::milliseconds(20));
        }
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!job->isFinished()) {
        // The event loop was told to end (the program is quitting) before the answer came.
        job->cancel();
        return failed(QStringLiteral("the fetch was cancelled"));
    }
    return job->takeResult();
}

FetchJob::FetchJob(const DocumentLoader::Limits& limits, QObject* parent)
    : QObject(parent)
    , m_limits(limits)
    , m_redirectsLeft(limits.maxRedirects)
{
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        fail(QStringLiteral("no complete answer within %1 s")
                 .arg(double(m_limits.timeout.count()) / 1000.0));
    });
}

FetchJob::~FetchJob()
{
    cancel();
}

void FetchJob::cancel()
{
    m_cancelled = true;
    m_deadline.stop();
    if (m_exchange) {
        m_exchange->abort();
        m_exchange->deleteLater();
        m_exchange = nullptr;
    }
}

void FetchJob::startFile(const QString& path)
{
    const QFileInfo info(path);
    const QString tooLarge = QStringLiteral("the document is larger than %1")
                                 .arg(HttpExchange::sizeText(m_limits.maxBytes));
    if (!info.exists())
        return fail(QStringLiteral("no such file: %1").arg(path));
    if (!info.isFile())
        return fail(QStringLiteral("not a file: %1").arg(path));
    if (info.size() > m_limits.maxBytes)
        return fail(tooLarge);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    // A file that grew since the look at its size is read only up to just past the limit.
    QByteArray body = file.read(m_limits.maxBytes + 1);
    if (body.size() > m_limits.maxBytes)
        return fail(tooLarge);
    finishWith(std::move(body));
}

void FetchJob::startNetwork(const QUrl& url)
{
    m_url = url;
    if (!m_deadline.isActive())
        m_deadline.start(m_limits.timeout);
    m_exchange = new HttpExchange(url, m_limits.maxBytes, this);
    connect(m_exchange, &HttpExchange::done, this, &FetchJob::exchangeDone);
    m_exchange->start();
}

void FetchJob::exchangeDone()
{
    HttpExchange* exchange = m_exchange;
    m_exchange = nullptr;
    // The exchange sends done() from within its socket's signals; it goes once they are over.
    exchange->deleteLater();
    HttpExchange::Outcome& outcome = exchange->outcome();
    switch (outcome.kind) {
    case HttpExchange::Outcome::Kind::Failed:
        return fail(outcome.error);
    case HttpExchange::Outcome::Kind::Body:
        if (outcome.status >= 300)
            return fail(QStringLiteral("the server answered HTTP %1 without a usable redirect")
                            .arg(outcome.status));
        m_contentType = outcome.contentType;
        return finishWith(std::move(outcome.body));
    case HttpExchange::Outcome::Kind::Redirect:
        break;
    }

    const QByteArray location = outcome.location.trimmed();
    if (location.isEmpty())
        return fail(
            QStringLiteral("the server answered %1 without a new address").arg(outcome.status));
    const QUrl target = m_url.resolved(QUrl::fromEncoded(location));
    const QString scheme = target.scheme().toLower();
    if (!target.isValid() || !isWebScheme(scheme) || target.host().isEmpty())
        return fail(QStringLiteral("the server answered %1 with an address that cannot be "
                                   "fetched: %2")
                        .arg(outcome.status)
                        .arg(QString::fromLatin1(location)));
    if (m_url.scheme().toLower() == QLatin1StringView("https") &&
        scheme == QLatin1StringView("http"))
        return fail(QStringLiteral("the server sent the fetch from https down to http"));
    if (m_redirectsLeft-- <= 0)
        return fail(QStringLiteral("too many redirects (more than %1)").arg(m_limits.maxRedirects));
    startNetwork(target);
}

void FetchJob::fail(const QString& why)
{
    finishWith(failed(why));
}

void FetchJob::finishWith(FetchResult result)
{
    if (m_finished || m_cancelled)
        return;
    m_deadline.stop();
    if (m_exchange) {
        m_exchange->abort();
        m_exchange->deleteLater();
        m_exchange = nullptr;
    }
    m_finished = true;
    m_result = std::move(result);
    // Always from the event loop: a caller connects after start() returns, and may delete the
    // job in its slot.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!m_cancelled)
                Q_EMIT finished();
        },
        Qt::QueuedConnection);
}
