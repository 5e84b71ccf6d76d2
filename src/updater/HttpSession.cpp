/*
 * Performs a blocking HTTP GET over libcurl's multi interface, so a worker thread can read a URL
 * while another thread cancels it. THttpSession owns one multi handle; OpenUrl builds a THttpUrl,
 * configures and adds its easy handle, then drives the multi handle through Step until the final
 * response's headers are in. The header and write callbacks run inside curl_multi_perform on the
 * calling thread and fill the THttpUrl's flags, its Content-Length text and a body buffer; Read
 * drains that buffer and steps again only when it is empty. Close sets an atomic flag and wakes
 * curl_multi_poll, so the next Step returns false.
 */
#include "HttpSession.h"

#include <curl/curl.h>

#include <cstring>
#include <mutex>

namespace {

void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The header query hands back at most this many characters (a 62-byte buffer of UTF-16).
constexpr qsizetype ContentLengthCapacity = 30;

// A stalled server is given up after this long without a byte; cancelling does not wait for it.
constexpr long StallSeconds = 60;

} // namespace

THttpSession::THttpSession(const QByteArray &userAgent, TConnectType connectType,
                           const QByteArray &proxy)
    : FUserAgent(userAgent), FConnectType(connectType), FProxy(proxy)
{
    GlobalInit();
    // May stay null; IsValid then reports false and OpenUrl returns null.
    FMulti = curl_multi_init();
}

THttpSession::~THttpSession()
{
    if (FMulti)
        curl_multi_cleanup(FMulti);
}

void THttpSession::Close()
{
    // The flag is stored before the wakeup, so the poll that wakes sees it when Step rechecks
    // IsClosed.
    FClosed.store(true);
    if (FMulti)
        curl_multi_wakeup(FMulti);
}

std::unique_ptr<THttpUrl> THttpSession::OpenUrl(const QString &url)
{
    if (!FMulti || IsClosed())
        return nullptr;
    std::unique_ptr<THttpUrl> handle(new THttpUrl(this));
    if (!handle->Start(url))
        return nullptr;
    // Step(true) returns without polling as soon as the headers are done, so this loop ends at the
    // first blank line of a final response.
    while (!handle->FHeadersDone && !handle->FDone && !handle->FFailed) {
        if (!handle->Step(true))
            return nullptr;
    }
    // A transfer that ended before any final response, or a status of 300 or more, gives null.
    if (handle->FFailed || !handle->FHeadersDone)
        return nullptr;
    return handle;
}

THttpUrl::THttpUrl(THttpSession *session) : FSession(session) {}

THttpUrl::~THttpUrl()
{
    // The session must outlive this object: the easy handle is detached from its multi handle
    // before cleanup.
    if (FAdded)
        curl_multi_remove_handle(FSession->FMulti, FEasy);
    if (FEasy)
        curl_easy_cleanup(FEasy);
    curl_slist_free_all(static_cast<curl_slist *>(FHeaders));
}

bool THttpUrl::Start(const QString &url)
{
    FEasy = curl_easy_init();
    if (!FEasy)
        return false;
    // libcurl copies string options such as the URL, so this local buffer may go, but not the
    // header list, which FHeaders keeps until the destructor.
    const QByteArray urlBytes = url.toUtf8();
    curl_slist *headers = nullptr;
    headers = curl_slist_append(headers, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");
    // The body is read until the server closes, so ask it to close after the response.
    headers = curl_slist_append(headers, "Connection: close");
    FHeaders = headers;

    curl_easy_setopt(FEasy, CURLOPT_URL, urlBytes.constData());
    // Both the first request and up to 5 redirects are limited to http and https.
    curl_easy_setopt(FEasy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(FEasy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(FEasy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(FEasy, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(FEasy, CURLOPT_USERAGENT, FSession->FUserAgent.constData());
    curl_easy_setopt(FEasy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(FEasy, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(FEasy, CURLOPT_FORBID_REUSE, 1L);
    // The declared length is only reported, never trusted: every byte the server sends is kept.
    curl_easy_setopt(FEasy, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
    // No signals, since the transfer runs on a worker thread.
    curl_easy_setopt(FEasy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(FEasy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // Aborts when under 1 byte per second arrives for StallSeconds.
    curl_easy_setopt(FEasy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(FEasy, CURLOPT_LOW_SPEED_TIME, StallSeconds);
    curl_easy_setopt(FEasy, CURLOPT_HEADERFUNCTION, &THttpUrl::HeaderCallback);
    curl_easy_setopt(FEasy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(FEasy, CURLOPT_WRITEFUNCTION, &THttpUrl::WriteCallback);
    curl_easy_setopt(FEasy, CURLOPT_WRITEDATA, this);
    switch (FSession->FConnectType) {
    case ctDirect:
        curl_easy_setopt(FEasy, CURLOPT_PROXY, ""); // an empty proxy also overrides the environment
        break;
    case ctProxy:
        curl_easy_setopt(FEasy, CURLOPT_PROXY, FSession->FProxy.constData());
        curl_easy_setopt(FEasy, CURLOPT_NOPROXY, "");
        break;
    case ctDefault:
        break; // libcurl follows the system's proxy settings by itself
    }
    // FAdded is set only on success, so the destructor removes only an added handle.
    if (curl_multi_add_handle(FSession->FMulti, FEasy) != CURLM_OK)
        return false;
    FAdded = true;
    return true;
}

bool THttpUrl::Step(bool forHeaders)
{
    if (FSession->IsClosed())
        return false;
    int running = 0;
    if (curl_multi_perform(FSession->FMulti, &running) != CURLM_OK)
        return false;
    CollectDone();
    // Returns without waiting when the caller has something to act on: an end, unread body bytes,
    // or headers if it asked for them.
    if (FDone || FFailed || FBodyPos < FBody.size() || (forHeaders && FHeadersDone))
        return true;
    // Waits at most 1000 ms for socket activity or Close's wakeup; a timeout returns true and the
    // caller steps again.
    if (curl_multi_poll(FSession->FMulti, nullptr, 0, 1000, nullptr) != CURLM_OK)
        return false;
    return !FSession->IsClosed();
}

void THttpUrl::CollectDone()
{
    int queued = 0;
    while (CURLMsg *msg = curl_multi_info_read(FSession->FMulti, &queued)) {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == FEasy) {
            FDone = true;
            FCurlResult = msg->data.result;
        }
    }
}

// Called once per header line, including the status line of each response in a redirect chain.
size_t THttpUrl::HeaderCallback(char *data, size_t size, size_t count, void *self)
{
    auto *url = static_cast<THttpUrl *>(self);
    const size_t total = size * count;
    const QByteArray line = QByteArray(data, qsizetype(total)).trimmed();
    if (line.startsWith("HTTP/")) {
        // A new response (after a redirect or an interim answer) replaces what came before.
        url->FHaveContentLength = false;
        url->FContentLength.clear();
        url->FLocationSeen = false;
    } else if (line.isEmpty()) {
        long code = 0;
        curl_easy_getinfo(url->FEasy, CURLINFO_RESPONSE_CODE, &code);
        // 1xx interim answers such as 100 Continue do not end the headers.
        if (code < 200)
            return total;
        // A 3xx without Location is final and, being 300 or more, fails; e.g. 200 sets only
        // FHeadersDone, 404 also sets FFailed.
        if (code >= 300 && code < 400 && url->FLocationSeen)
            return total; // libcurl follows it
        url->FHeadersDone = true;
        if (code >= 300)
            url->FFailed = true;
    } else {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0) {
            const QByteArray name = line.left(colon).trimmed().toLower();
            if (name == "content-length" && !url->FHaveContentLength) {
                url->FHaveContentLength = true;
                url->FContentLength = line.mid(colon + 1).trimmed();
            } else if (name == "location") {
                url->FLocationSeen = true;
            }
        }
    }
    return total;
}

size_t THttpUrl::WriteCallback(char *data, size_t size, size_t count, void *self)
{
    auto *url = static_cast<THttpUrl *>(self);
    const size_t total = size * count;
    // Returning less than total makes libcurl abort the transfer with a write error.
    if (url->FFailed)
        return 0; // abandons an error page
    url->FHeadersDone = true;
    // The buffer is reset only once fully read, so unread bytes are never dropped.
    if (url->FBodyPos == url->FBody.size()) {
        url->FBody.clear();
        url->FBodyPos = 0;
    }
    url->FBody.append(data, qsizetype(total));
    return total;
}

bool THttpUrl::QueryContentLength(QByteArray &text) const
{
    if (!FHaveContentLength || FContentLength.size() > ContentLengthCapacity)
        return false;
    text = FContentLength;
    return true;
}

// Buffered bytes are served before the failed and done flags are checked, so data received before
// the end is still delivered.
qint64 THttpUrl::Read(char *buffer, qint64 size)
{
    for (;;) {
        const qsizetype available = FBody.size() - FBodyPos;
        if (available > 0) {
            // E.g. 1500 bytes buffered and size 1024: 1024 now, 476 on the next call.
            const qsizetype n = qsizetype(qMin<qint64>(size, available));
            std::memcpy(buffer, FBody.constData() + FBodyPos, size_t(n));
            FBodyPos += n;
            return n;
        }
        if (FFailed)
            return -1;
        if (FDone)
            return FCurlResult == CURLE_OK ? 0 : -1;
        if (!Step(false))
            return -1;
    }
}
