#pragma once

#include "Update.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>

typedef void CURL;
typedef void CURLM;

class THttpUrl;

// An HTTP client session on libcurl, shaped like the platform's Internet sessions:
// open a URL, query a header, read the body in blocks. Every blocking call waits
// on the session's multi handle, so Close() from another thread ends it at once.
class THttpSession
{
public:
    THttpSession(const QByteArray &userAgent, TConnectType connectType, const QByteArray &proxy);
    ~THttpSession();
    THttpSession(const THttpSession &) = delete;
    THttpSession &operator=(const THttpSession &) = delete;

    bool IsValid() const { return FMulti != nullptr; }

    // Safe from any thread: a pending or later open or read of this session fails.
    void Close();
    bool IsClosed() const { return FClosed.load(); }

    // Sends a GET that bypasses caches and waits for the final response's headers.
    // Null when the request fails, is closed, or the server answers with an error status.
    std::unique_ptr<THttpUrl> OpenUrl(const QString &url);

private:
    friend class THttpUrl;
    CURLM *FMulti = nullptr;
    QByteArray FUserAgent;
    TConnectType FConnectType;
    QByteArray FProxy;
    std::atomic<bool> FClosed{false};
};

// One opened URL of a session; used by the thread that opened it.
class THttpUrl
{
public:
    ~THttpUrl();
    THttpUrl(const THttpUrl &) = delete;
    THttpUrl &operator=(const THttpUrl &) = delete;

    // The first Content-Length of the final response, as text; false when there is
    // none or it does not fit the 31-character buffer the caller expects.
    bool QueryContentLength(QByteArray &text) const;

    // Up to size bytes of the body: the count, 0 at the end of the body, -1 on failure.
    qint64 Read(char *buffer, qint64 size);

private:
    friend class THttpSession;
    explicit THttpUrl(THttpSession *session);
    bool Start(const QString &url);
    // Drives the transfer once, waiting for the socket unless something awaited is there.
    bool Step(bool forHeaders);
    void CollectDone();
    static size_t HeaderCallback(char *data, size_t size, size_t count, void *self);
    static size_t WriteCallback(char *data, size_t size, size_t count, void *self);

    THttpSession *FSession;
    CURL *FEasy = nullptr;
    void *FHeaders = nullptr; // curl_slist
    bool FAdded = false;
    bool FHeadersDone = false;
    bool FFailed = false;
    bool FDone = false;
    int FCurlResult = 0;
    bool FHaveContentLength = false;
    bool FLocationSeen = false;
    QByteArray FContentLength;
    QByteArray FBody;
    qsizetype FBodyPos = 0;
};
