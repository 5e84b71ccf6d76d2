/*
 * The constructor binds a listening socket on loopback port 0, reads back the port the system
 * chose, and starts an accept thread that runs Serve on a new thread for each connection. Serve
 * reads up to the end of the request head and records that head. Under the mutex it looks up the
 * canned response by request path, then sends it and may hold the connection until the client
 * closes. Every loop rechecks FStop at least every 20 ms, so the destructor can raise the flag and
 * join all threads.
 */
#include "TestHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

TestResponse TestResponse::Ok(const QByteArray &body, const QByteArray &contentLength)
{
    TestResponse r;
    r.head = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
    // A null value omits the header, while any other text is sent as written. Ok(part, "100000")
    // in the tests announces more bytes than the body holds.
    if (!contentLength.isNull())
        r.head += "Content-Length: " + contentLength + "\r\n";
    r.head += "\r\n";
    r.body = body;
    return r;
}

TestResponse TestResponse::Ok(const QByteArray &body)
{
    // The header always matches the body here: a 5-byte body gives "Content-Length: 5".
    return Ok(body, QByteArray::number(body.size()));
}

TestHttpServer::TestHttpServer()
{
    FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    ::bind(FListen, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::listen(FListen, 16);
    socklen_t length = sizeof address;
    ::getsockname(FListen, reinterpret_cast<sockaddr *>(&address), &length);
    FPort = ntohs(address.sin_port);
    FAcceptThread = std::thread([this] { AcceptLoop(); });
}

TestHttpServer::~TestHttpServer()
{
    FStop = true;
    // The accept thread is the only one that appends to FConnections, so it must be joined before
    // that vector is walked.
    FAcceptThread.join();
    for (std::thread &connection : FConnections)
        connection.join();
    ::close(FListen);
}

QString TestHttpServer::Host() const
{
    return QStringLiteral("127.0.0.1:%1").arg(FPort);
}

QString TestHttpServer::Url(const QString &path) const
{
    return QStringLiteral("http://") + Host() + path;
}

void TestHttpServer::SetResponse(const QByteArray &path, const TestResponse &response)
{
    std::lock_guard lock(FMutex);
    FResponses.insert(path, response);
}

QList<QByteArray> TestHttpServer::Requests() const
{
    std::lock_guard lock(FMutex);
    return FRequests;
}

void TestHttpServer::AcceptLoop()
{
    while (!FStop) {
        pollfd p{FListen, POLLIN, 0};
        // A timeout or poll error just loops again, so FStop is seen within about 20 ms.
        if (::poll(&p, 1, 20) <= 0)
            continue;
        const int fd = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        FConnections.emplace_back([this, fd] { Serve(fd); });
    }
}

bool TestHttpServer::WaitForClientToLeave(int fd)
{
    char scratch[4096];
    while (!FStop) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0)
            continue;
        const ssize_t n = ::recv(fd, scratch, sizeof scratch, 0);
        // Zero means an orderly close and a negative value means an error; both count as the
        // client having left. Any data it still sends is discarded.
        if (n <= 0)
            return true;
    }
    // Returns false when the server stopped while the client was still connected, so that
    // connection is not counted in FClientLeft.
    return false;
}

void TestHttpServer::Serve(int fd)
{
    QByteArray request;
    char chunk[4096];
    // Reading stops at the blank line that ends the head, at a stop, or on close or error. A
    // request body is never read.
    while (!FStop && !request.contains("\r\n\r\n")) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0)
            continue;
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            break;
        request.append(chunk, n);
    }
    // A connection that never completed its head is closed without being recorded or counted.
    if (!request.contains("\r\n\r\n")) {
        ::close(fd);
        return;
    }
    const QList<QByteArray> requestLine = request.left(request.indexOf("\r\n")).split(' ');
    // For "GET /a.sig HTTP/1.1" the split gives three parts and part 1 is "/a.sig". Any query
    // string stays in the path, so the key must match exactly.
    const QByteArray path = requestLine.size() > 1 ? requestLine.at(1) : QByteArray();

    TestResponse response;
    {
        std::lock_guard lock(FMutex);
        FRequests.append(request.left(request.indexOf("\r\n\r\n") + 4));
        // An unmapped path gets a 404 with the 9-byte body "not found", which is answered and not
        // held open.
        response = FResponses.value(path, TestResponse{
            "HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Length: 9\r\n\r\n",
            "not found", true, false});
    }
    FRequestCount++;

    if (response.answer) {
        const QByteArray all = response.head + response.body;
        qsizetype sent = 0;
        while (sent < all.size()) {
            // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a signal. The
            // loop resends the rest after a partial send.
            const ssize_t n = ::send(fd, all.constData() + sent, size_t(all.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += n;
        }
    }
    // A response that was never answered is always held until the client leaves, whatever holdOpen
    // says.
    if ((!response.answer || response.holdOpen) && WaitForClientToLeave(fd))
        FClientLeft++;
    ::close(fd);
}
