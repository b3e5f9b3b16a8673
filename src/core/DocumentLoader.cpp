/*
 * Turns an address into a FetchJob. http and https addresses go to HttpFetch, while file:
 * addresses and plain paths are read from disk at once; any other scheme fails. Each job ends only
 * once, through finishWith(), which stores the result and emits finished() later from the event
 * loop, and cancel() silences it. fetch() does the same synchronously by waiting in a local event
 * loop.
 */
#include "core/DocumentLoader.h"

#include "core/HttpFetch.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>

#include <memory>

namespace {

bool startsWithScheme(const QString& address, QLatin1StringView scheme)
{
    return address.startsWith(scheme, Qt::CaseInsensitive);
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

FetchJob* DocumentLoader::start(const QString& address, QObject* parent,
                                const FetchOptions& options)
{
    auto* job = new FetchJob(m_limits, parent);
    if (address.isEmpty()) {
        job->fail(QStringLiteral("no address given"));
    } else if (startsWithScheme(address, QLatin1StringView("http://")) ||
               startsWithScheme(address, QLatin1StringView("https://"))) {
        job->startNetwork(address, options, m_network);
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

FetchResult DocumentLoader::fetch(const QString& address, const std::atomic_bool* cancelled,
                                  const FetchOptions& options, FetchResponse* response)
{
    // The job has no parent and is deleted on return; its destructor cancels whatever is still
    // running.
    const std::unique_ptr<FetchJob> job(start(address, nullptr, options));
    if (!job->isFinished()) {
        QEventLoop loop;
        QObject::connect(job.get(), &FetchJob::finished, &loop, &QEventLoop::quit);
        QTimer watch;
        if (cancelled) {
            // The flag is atomic and sends no signal, so it is polled every 20 ms.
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
    // The response is copied only when the job has finished.
    if (response)
        *response = job->response();
    return job->takeResult();
}

FetchJob::FetchJob(const DocumentLoader::Limits& limits, QObject* parent)
    : QObject(parent)
    , m_limits(limits)
{
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        // The HTTP fetch is dropped before failing, so that its callback cannot arrive afterwards.
        m_http.reset();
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
    m_http.reset();
}

bool FetchJob::streamBodyTo(std::shared_ptr<ArrivingBytes> arriving)
{
    // Only a running HTTP fetch can stream, so a file job or a finished one returns false.
    if (!m_http || m_finished)
        return false;
    m_http->streamBodyTo(std::move(arriving));
    return true;
}

void FetchJob::startFile(const QString& path)
{
    const QFileInfo info(path);
    const QString tooLarge = QStringLiteral("the document is larger than %1")
                                 .arg(HttpFetch::sizeText(m_limits.maxBytes));
    if (!info.exists())
        return fail(QStringLiteral("no such file: %1").arg(path));
    if (!info.isFile())
        return fail(QStringLiteral("not a file: %1").arg(path));
    if (info.size() > m_limits.maxBytes)
        return fail(tooLarge);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    // Room for the size the file has, not for the limit; a file that grew since the look at its
    // size is read on, only up to just past the limit.
    QByteArray body = file.read(info.size() + 1);
    if (body.size() > info.size())
        body += file.read(m_limits.maxBytes + 1 - body.size());
    if (body.size() > m_limits.maxBytes)
        return fail(tooLarge);
    finishWith(std::move(body));
}

void FetchJob::startNetwork(const QString& address, const FetchOptions& options,
                            const DocumentLoader::TestNetwork& network)
{
    const QUrl url(address, QUrl::StrictMode);
    // A strictly parsed address with no host is refused before any timer or fetch starts.
    if (!url.isValid() || url.host().isEmpty())
        return fail(QStringLiteral("not a valid address: %1").arg(address));
    // The deadline covers the whole answer, from here to the final byte.
    m_deadline.start(m_limits.timeout);
    m_http =
        std::make_unique<HttpFetch>(m_limits, options, network, [this](HttpFetch::Outcome outcome) {
            m_response = std::move(outcome.response);
            finishWith(std::move(outcome.result));
        });
    m_http->start(url);
}

void FetchJob::fail(const QString& why)
{
    finishWith(failed(why));
}

void FetchJob::finishWith(FetchResult result)
{
    // The first ending wins, so a deadline firing after the fetch has ended does nothing, and
    // after cancel() nothing counts.
    if (m_finished || m_cancelled)
        return;
    m_deadline.stop();
    // The fetch may be the one calling; it goes with the job.
    m_finished = true;
    m_result = std::move(result);
    // Always from the event loop: a caller connects after start() returns, and may delete the
    // job in its slot.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // A cancel() that comes between finishWith() and the event loop still stops the
            // signal.
            if (!m_cancelled)
                Q_EMIT finished();
        },
        Qt::QueuedConnection);
}
