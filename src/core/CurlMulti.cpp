/*
 * Runs libcurl's multi interface from one thread's Qt event loop. curl says through onSocket which
 * sockets to watch and through onTimer when to come back; both paths end in act(), which passes
 * the event to curl_multi_socket_action and then tells each finished transfer through
 * reportDone(). Easy handles come from newEasy(), sharing TLS sessions through the share handle;
 * add() runs them, remove() stops them, and release() stops and frees them. m_running holds the
 * handles added and not yet removed, while m_easies holds every handle made and not yet released.
 */
#include "core/CurlMulti.h"

#include <QList>
#include <QSocketNotifier>

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>

CurlMulti& CurlMulti::forThisThread()
{
    // Global setup happens once for the process, on whichever thread asks first.
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    // Ends with the thread; a job that outlives it notices through its QPointer.
    thread_local std::unique_ptr<CurlMulti> multi;
    if (!multi)
        multi.reset(new CurlMulti);
    return *multi;
}

CurlMulti::CurlMulti()
    : m_multi(curl_multi_init())
    , m_share(curl_share_init())
{
    m_timer.setSingleShot(true);
    // A timeout is reported to curl as CURL_SOCKET_TIMEOUT with no events, so that it handles
    // whatever timers have expired.
    connect(&m_timer, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &CurlMulti::onSocket);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &CurlMulti::onTimer);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
    // The multi handle keeps connections and names for every transfer of the thread; TLS
    // sessions live in the easy handles unless they share them.
    curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
}

CurlMulti::~CurlMulti()
{
    // Closing what is left calls no code of ours any more.
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, nullptr);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, nullptr);
    // The easy handles are not freed here; they are only taken out of the multi handle and cut
    // from the share, before both of those are cleaned up.
    for (CURL* easy : std::as_const(m_easies)) {
        if (m_running.contains(easy))
            curl_multi_remove_handle(m_multi, easy);
        curl_easy_setopt(easy, CURLOPT_SHARE, nullptr);
    }
    m_running.clear();
    curl_multi_cleanup(m_multi);
    curl_share_cleanup(m_share);
    for (const Watch& w : std::as_const(m_watches)) {
        delete w.read;
        delete w.write;
    }
}

CURL* CurlMulti::newEasy()
{
    CURL* easy = curl_easy_init();
    if (!easy)
        return nullptr;
    curl_easy_setopt(easy, CURLOPT_SHARE, m_share);
    m_easies.insert(easy);
    return easy;
}

void CurlMulti::release(CURL* easy)
{
    if (!easy)
        return;
    remove(easy);
    m_easies.remove(easy);
    curl_easy_cleanup(easy);
}

bool CurlMulti::add(CURL* easy, Transfer* transfer)
{
    // The entry is made first and taken back if curl refuses, so m_running holds only handles the
    // multi has accepted.
    m_running.insert(easy, transfer);
    if (curl_multi_add_handle(m_multi, easy) == CURLM_OK)
        return true;
    m_running.remove(easy);
    return false;
}

void CurlMulti::remove(CURL* easy)
{
    // curl is called only for a handle that is running, so removing one twice, or one never added,
    // does nothing to curl.
    if (m_running.remove(easy))
        curl_multi_remove_handle(m_multi, easy);
}

int CurlMulti::onSocket(CURL*, curl_socket_t socket, int what, void* self, void*)
{
    static_cast<CurlMulti*>(self)->watch(socket, what);
    return 0;
}

int CurlMulti::onTimer(CURLM*, long timeoutMs, void* self)
{
    auto* multi = static_cast<CurlMulti*>(self);
    // A negative timeout means curl wants no callback. The cap keeps the value within int:
    // 3,000,000,000 ms would overflow, so it becomes 86,400,000.
    if (timeoutMs < 0)
        multi->m_timer.stop();
    else
        multi->m_timer.start(int(std::min<long>(timeoutMs, 24L * 3600 * 1000)));
    return 0;
}

void CurlMulti::watch(curl_socket_t socket, int what)
{
    if (what == CURL_POLL_REMOVE) {
        const Watch w = m_watches.take(socket);
        // This may come from within one of these notifiers' signals.
        for (QSocketNotifier* notifier : {w.read, w.write}) {
            if (notifier) {
                notifier->setEnabled(false);
                notifier->deleteLater();
            }
        }
        return;
    }
    // The first call for a socket creates an empty Watch.
    Watch& w = m_watches[socket];
    const auto follow = [this, socket](QSocketNotifier*& notifier, QSocketNotifier::Type type,
                                       bool wanted) {
        // A notifier is made only the first time its direction is wanted, and later calls just
        // turn it on or off. For example, CURL_POLL_IN followed by CURL_POLL_OUT makes the read
        // notifier, then turns it off and makes the write notifier.
        if (!notifier && wanted) {
            notifier = new QSocketNotifier(qintptr(socket), type, this);
            const int events = type == QSocketNotifier::Read ? CURL_CSELECT_IN : CURL_CSELECT_OUT;
            connect(notifier, &QSocketNotifier::activated, this,
                    [this, socket, events] { act(socket, events); });
        } else if (notifier) {
            notifier->setEnabled(wanted);
        }
    };
    follow(w.read, QSocketNotifier::Read, what == CURL_POLL_IN || what == CURL_POLL_INOUT);
    follow(w.write, QSocketNotifier::Write, what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
}

void CurlMulti::act(curl_socket_t socket, int events)
{
    int running = 0;
    curl_multi_socket_action(m_multi, socket, events, &running);
    reportDone();
}

void CurlMulti::reportDone()
{
    // Taken first: a transfer told may remove its handle, which ends the life of curl's message.
    QList<std::pair<CURL*, CURLcode>> done;
    int left = 0;
    // Every message is read before any transfer is told.
    while (CURLMsg* message = curl_multi_info_read(m_multi, &left))
        if (message->msg == CURLMSG_DONE)
            done.append({message->easy_handle, message->data.result});
    for (const auto& [easy, result] : std::as_const(done))
        if (Transfer* transfer = m_running.value(easy))
            transfer->transferDone(result);
}
