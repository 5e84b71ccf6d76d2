/*
 * Runs a blocking SMTP server on a loopback port in its own thread, so a test can drive a client
 * whose exchange blocks the test's thread. The constructor waits until run() has bound a port.
 * run() then serves one connection at a time through session(), which answers each command by its
 * first four characters and records lines and accepted messages under m_mutex. The destructor
 * raises m_stop, which the accept loop sees within 50 ms and readLine sees before its next wait.
 */
#pragma once
#include <QByteArray>
#include <QHostAddress>
#include <QMutex>
#include <QSemaphore>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <atomic>

// A small SMTP server on loopback, on a thread of its own (the client's exchange blocks the
// test's thread). It records every command line and every message it accepts.
class SmtpPeer : public QThread {
public:
    // NoAuth puts no AUTH line in the EHLO reply. AuthPlainOnly advertises PLAIN, but session()
    // answers no AUTH command in that mode, so a client that tries one gets 502.
    enum Auth { NoAuth, AuthLogin, AuthPlainOnly };

    SmtpPeer(Auth auth, QByteArray user = {}, QByteArray password = {})
        : m_auth(auth), m_user(std::move(user)), m_password(std::move(password))
    {
        start();
        // Blocks until run() has stored the port, so port() is valid as soon as the constructor
        // returns.
        m_ready.acquire();
    }
    ~SmtpPeer() override
    {
        m_stop = true;
        // Returns only once run() notices m_stop, which a session in progress checks only after
        // its current read ends or times out.
        wait();
    }

    quint16 port() const { return m_port; }
    QStringList commands() const
    {
        QMutexLocker l(&m_mutex);
        return m_commands;
    }
    QList<QByteArray> messages() const
    {
        QMutexLocker l(&m_mutex);
        return m_messages;
    }

protected:
    void run() override
    {
        // Created here so the server and its sockets live in this thread, where the blocking wait
        // calls are made.
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        m_port = server.serverPort();
        m_ready.release();
        while (!m_stop) {
            if (!server.waitForNewConnection(50))
                continue;
            QTcpSocket *socket = server.nextPendingConnection();
            session(socket);
            socket->disconnectFromHost();
            if (socket->state() != QAbstractSocket::UnconnectedState)
                socket->waitForDisconnected(1000);
            delete socket;
        }
    }

private:
    bool readLine(QTcpSocket *s, QByteArray *line)
    {
        while (!s->canReadLine()) {
            // A 10-second silence also ends the session.
            if (m_stop || !s->waitForReadyRead(10000))
                return false;
        }
        *line = s->readLine();
        if (line->endsWith("\r\n"))
            line->chop(2);
        return true;
    }
    void reply(QTcpSocket *s, const QByteArray &text)
    {
        s->write(text + "\r\n");
        s->flush();
        s->waitForBytesWritten(5000);
    }
    void record(const QByteArray &line)
    {
        QMutexLocker l(&m_mutex);
        m_commands << QString::fromUtf8(line);
    }

    void session(QTcpSocket *s)
    {
        reply(s, "220 peer.test ESMTP ready");
        QByteArray line;
        while (readLine(s, &line)) {
            record(line);
            // Verbs match by prefix. AUTH lines fall through to 502 unless they are exactly AUTH
            // LOGIN in AuthLogin mode.
            const QByteArray verb = line.left(4).toUpper();
            if (verb == "EHLO") {
                QByteArray r = "250-peer.test\r\n";
                if (m_auth == AuthLogin)
                    r += "250-AUTH PLAIN LOGIN\r\n";
                else if (m_auth == AuthPlainOnly)
                    r += "250-AUTH PLAIN\r\n";
                r += "250 8BITMIME";
                reply(s, r);
            } else if (verb == "HELO") {
                reply(s, "250 peer.test");
            } else if (line.toUpper() == "AUTH LOGIN" && m_auth == AuthLogin) {
                QByteArray user, password;
                reply(s, "334 VXNlcm5hbWU6");
                if (!readLine(s, &user))
                    return;
                // The base64 answers are recorded as sent, so a test finds the user and the
                // password right after the AUTH LOGIN entry.
                record(user);
                reply(s, "334 UGFzc3dvcmQ6");
                if (!readLine(s, &password))
                    return;
                record(password);
                const bool ok = QByteArray::fromBase64(user) == m_user && QByteArray::fromBase64(password) == m_password;
                reply(s, ok ? "235 2.7.0 Authentication successful" : "535 5.7.8 Authentication failed");
            } else if (verb == "MAIL" || verb == "RCPT" || verb == "RSET" || verb == "NOOP") {
                reply(s, "250 OK");
            } else if (verb == "DATA") {
                reply(s, "354 End data with <CR><LF>.<CR><LF>");
                QByteArray data = s->readAll();
                // Collects input until the buffer ends with the CRLF.CRLF terminator; a 10-second
                // silence drops the message unrecorded.
                while (!data.endsWith("\r\n.\r\n")) {
                    if (!s->waitForReadyRead(10000))
                        return;
                    data += s->readAll();
                }
                // Removes the five terminator bytes, so the stored message ends with the last body
                // byte.
                data.chop(5);
                {
                    QMutexLocker l(&m_mutex);
                    m_messages << data;
                }
                reply(s, "250 OK queued");
            } else if (verb == "QUIT") {
                reply(s, "221 Bye");
                return;
            } else {
                reply(s, "502 Command not implemented");
            }
        }
    }

    Auth m_auth;
    QByteArray m_user, m_password;
    std::atomic<bool> m_stop{false};
    std::atomic<quint16> m_port{0};
    QSemaphore m_ready;
    // Mutable so the const getters can lock it; it guards m_commands and m_messages against the
    // test's thread.
    mutable QMutex m_mutex;
    QStringList m_commands;
    QList<QByteArray> m_messages;
};
