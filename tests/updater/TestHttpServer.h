#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

// What the server sends for one path.
struct TestResponse
{
    QByteArray head;        // status line and headers, ending with the blank line
    QByteArray body;
    bool answer = true;     // false: read the request, then send nothing until the client leaves
    bool holdOpen = false;  // after the body, keep the connection until the client leaves

    // 200 with the given Content-Length text (none when null) and body.
    static TestResponse Ok(const QByteArray &body, const QByteArray &contentLength);
    static TestResponse Ok(const QByteArray &body);
};

// An HTTP server on loopback with raw sockets, each connection on a thread of its own.
// Paths without a response get 404.
class TestHttpServer
{
public:
    TestHttpServer();
    ~TestHttpServer();

    quint16 Port() const { return FPort; }
    QString Host() const;
    QString Url(const QString &path) const;

    void SetResponse(const QByteArray &path, const TestResponse &response);
    // Request heads received so far, in order.
    QList<QByteArray> Requests() const;
    int RequestCount() const { return FRequestCount.load(); }
    // Connections the client closed while the server was still holding them.
    int ClientLeftCount() const { return FClientLeft.load(); }

private:
    void AcceptLoop();
    void Serve(int fd);
    bool WaitForClientToLeave(int fd);

    int FListen = -1;
    quint16 FPort = 0;
    std::atomic<bool> FStop{false};
    std::atomic<int> FRequestCount{0};
    std::atomic<int> FClientLeft{0};
    mutable std::mutex FMutex;
    QMap<QByteArray, TestResponse> FResponses;
    QList<QByteArray> FRequests;
    std::thread FAcceptThread;
    std::vector<std::thread> FConnections;
};
