#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <curl/curl.h>

class QSocketNotifier;

// libcurl's multi interface run by the Qt event loop of one thread: a socket notifier for each
// socket curl asks to watch and one single-shot timer for curl's timeouts.
//
// Each thread that fetches has one, made on first use and kept until the thread ends, so that a
// later fetch finds the connections, the TLS sessions and the names of earlier ones. Nothing of
// it may be touched from another thread.
class CurlMulti : public QObject {
    Q_OBJECT
public:
    // Told when a transfer that was added has ended.
    class Transfer {
    public:
        // From the event loop, never from within add(); the handle is still added, and the
        // transfer may remove it, change it and add it again.
        virtual void transferDone(CURLcode result) = 0;

    protected:
        ~Transfer() = default;
    };

    // The calling thread's.
    static CurlMulti& forThisThread();

    ~CurlMulti() override;

    // A new easy handle that shares this thread's caches (TLS sessions, names); release() it.
    CURL* newEasy();
    void release(CURL* easy);

    // Runs the transfer that `easy` is set up for. False when curl refuses it.
    bool add(CURL* easy, Transfer* transfer);
    // Stops it where it is: transferDone() does not come.
    void remove(CURL* easy);

private:
    CurlMulti();

    static int onSocket(CURL* easy, curl_socket_t socket, int what, void* self, void* socketData);
    static int onTimer(CURLM* multi, long timeoutMs, void* self);
    void watch(curl_socket_t socket, int what);
    void act(curl_socket_t socket, int events);
    void reportDone();

    struct Watch {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
    };

    CURLM* m_multi = nullptr;
    CURLSH* m_share = nullptr;
    QTimer m_timer;
    QHash<curl_socket_t, Watch> m_watches;
    QHash<CURL*, Transfer*> m_running;
    QSet<CURL*> m_easies;
};
