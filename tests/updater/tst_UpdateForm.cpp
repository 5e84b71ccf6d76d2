// The progress dialog and its download worker against a real HTTP server on loopback.
#include "HttpReaderThread.h"
#include "ModalDriver.h"
#include "TestHttpServer.h"
#include "Update.h"
#include "UpdateForm.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Covers the percentage calculation, the initial dialog state, and whole downloads driven by
// ShowModal against a loopback TestHttpServer. DownloadFile is also called directly to inspect the
// request and the file handling.
class TestUpdateForm : public QObject
{
    Q_OBJECT

private:
    // Repeats the alphabet, so a dropped, repeated or misplaced block changes the file contents.
    // For example, index 27 holds 'b'.
    static QByteArray Body(qsizetype size)
    {
        QByteArray body(size, Qt::Uninitialized);
        for (qsizetype i = 0; i < size; ++i)
            body[i] = char('a' + i % 26);
        return body;
    }

    // Returns an empty array when the file cannot be opened, so a missing file compares as empty.
    static QByteArray ReadAll(const QString &fileName)
    {
        QFile file(fileName);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void initTestCase()
    {
        // The loopback server must be reached directly, whatever this machine's proxy.
        for (const char *name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
            qunsetenv(name);
    }

    // The position is readed*100/fileSize rounded down: 4096*100/16384 = 25, and 1*100/3 = 33.
    // From 21474837 bytes up, readed*100 exceeds the 32-bit limit (21474837*100 = 2147483700), and
    // the expected 100 and 50 show no wraparound. 2147483646 of 2147483647 still gives 99. More
    // than announced is capped at 100, and a length of -1 or 0 gives 0.
    void progressPosition_data()
    {
        QTest::addColumn<qint64>("readed");
        QTest::addColumn<qint32>("fileSize");
        QTest::addColumn<int>("position");
        QTest::newRow("quarter") << qint64(4096) << 16384 << 25;
        QTest::newRow("truncated") << qint64(1) << 3 << 33;
        QTest::newRow("nothing yet") << qint64(0) << 10000 << 0;
        QTest::newRow("complete") << qint64(10000) << 10000 << 100;
        QTest::newRow("just above 21474836 bytes")
            << qint64(21474837) << 21474837 << 100;
        QTest::newRow("half of a large file") << qint64(21474837) << 42949674 << 50;
        QTest::newRow("largest 32-bit length")
            << qint64(2147483647) << 2147483647 << 100;
        QTest::newRow("almost all of the largest length")
            << qint64(2147483646) << 2147483647 << 99;
        QTest::newRow("more than announced") << qint64(5000) << 100 << 100;
        QTest::newRow("length not a number") << qint64(3000) << -1 << 0;
        QTest::newRow("no length") << qint64(3000) << 0 << 0;
    }

    void progressPosition()
    {
        QFETCH(qint64, readed);
        QFETCH(qint32, fileSize);
        QFETCH(int, position);
        QCOMPARE(TUpdateForm::ProgressPosition(readed, fileSize), position);
    }

    // Before any download FResult is crWasError. That is the value the failed and stopped cases
    // below end with.
    void dialogLayout()
    {
        TUpdateForm form;
        QCOMPARE(form.size(), QSize(446, 104));
        QCOMPARE(form.AbortButton->text(), QStringLiteral("Отмена"));
        QCOMPARE(form.ProgressBar->minimum(), 0);
        QCOMPARE(form.ProgressBar->maximum(), 100);
        QVERIFY(form.CopyProgressLabel->text().isEmpty());
        QCOMPARE(form.FResult, crWasError);
    }

    // The rows hold the expected result, whether the file exists, the progress label and the bar.
    // With no Content-Length the result is an error and no file is made. With length 0 the result
    // is an error but an empty file remains. A non-numeric length reads as -1 and shows 0%. 5000
    // of an announced 100 is capped at 100%. 4096 of 16384 shows 25%.
    void download_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("fileCreated");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("bar");

        const QByteArray b10000 = Body(10000);
        QTest::newRow("10000 bytes") << TestResponse::Ok(b10000).head << b10000 << int(crSuccess)
                                     << true << "Загружено 10000/10000 (100%)" << 100;
        const QByteArray large = Body(300000);
        QTest::newRow("many blocks") << TestResponse::Ok(large).head << large << int(crSuccess)
                                     << true << "Загружено 300000/300000 (100%)" << 100;
        QTest::newRow("no content length") << TestResponse::Ok(b10000, QByteArray()).head << b10000
                                           << int(crWasError) << false << "" << 0;
        QTest::newRow("length 0") << TestResponse::Ok("", "0").head << QByteArray() << int(crWasError)
                                  << true << "" << 0;
        const QByteArray b3000 = Body(3000);
        QTest::newRow("length not a number") << TestResponse::Ok(b3000, "abc").head << b3000
                                             << int(crSuccess) << true
                                             << "Загружено 3000/-1 (0%)" << 0;
        const QByteArray b5000 = Body(5000);
        QTest::newRow("longer than announced") << TestResponse::Ok(b5000, "100").head << b5000
                                               << int(crSuccess) << true
                                               << "Загружено 5000/100 (100%)" << 100;
        const QByteArray b4096 = Body(4096);
        QTest::newRow("shorter than announced") << TestResponse::Ok(b4096, "16384").head << b4096
                                                << int(crSuccess) << true
                                                << "Загружено 4096/16384 (25%)" << 25;
        QTest::newRow("error status")
            << QByteArray("HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Length: 5\r\n\r\n")
            << QByteArray("gone!") << int(crWasError) << false << "" << 0;
    }

    void download()
    {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, body);
        QFETCH(int, result);
        QFETCH(bool, fileCreated);
        QFETCH(QString, label);
        QFETCH(int, bar);

        TestHttpServer server;
        server.SetResponse("/update/file.bin", TestResponse{head, body, true, false});
        QTemporaryDir dir;
        const QString fileName = dir.filePath("file.bin");

        // Nobody touches the dialog: it must close by itself.
        TUpdateForm form;
        form.FURL = server.Url("/update/file.bin");
        form.FFileName = fileName;
        form.FConnectType = ctDefault;
        // ShowModal returns without user input. It reports Accepted here even for error results;
        // only the Escape case below gets Rejected.
        const int modalResult = form.ShowModal();

        QCOMPARE(int(form.FResult), result);
        QCOMPARE(modalResult, int(QDialog::Accepted));
        QCOMPARE(form.windowTitle(), QStringLiteral("Загрузка обновления..."));
        QCOMPARE(QFileInfo::exists(fileName), fileCreated);
        if (result == crSuccess) {
            QCOMPARE(ReadAll(fileName), body);
            QCOMPARE(form.StatusText->text(), QStringLiteral("Завершение соединения"));
        } else if (fileCreated) {
            // The failed "length 0" download leaves the file it created, but empty.
            QCOMPARE(QFileInfo(fileName).size(), 0);
        }
        QCOMPARE(form.CopyProgressLabel->text(), label);
        QCOMPARE(form.ProgressBar->value(), bar);
    }

    // Calls DownloadFile directly with ctDirect. It checks that exactly one GET is sent, carrying
    // the fixed User-Agent and both no-cache headers.
    void requestIsFreshWithUserAgent()
    {
        TestHttpServer server;
        server.SetResponse("/update/file.bin", TestResponse::Ok("abc"));
        QTemporaryDir dir;
        QCOMPARE(DownloadFile(server.Url("/update/file.bin"), dir.filePath("f"), ctDirect, QString()),
                 crSuccess);
        const QList<QByteArray> requests = server.Requests();
        QCOMPARE(requests.size(), 1);
        const QByteArray request = requests.first();
        QVERIFY(request.startsWith("GET /update/file.bin HTTP/1."));
        QVERIFY2(request.contains("\r\nUser-Agent: Test update system\r\n"), request);
        QVERIFY2(request.contains("\r\nCache-Control: no-cache\r\n"), request);
        QVERIFY2(request.contains("\r\nPragma: no-cache\r\n"), request);
    }

    // The server is destroyed at the end of the inner scope, so its port has no listener. The
    // connection is refused, the status stops at the request-sending stage, and no file is
    // created.
    void serverUnreachable()
    {
        quint16 freePort;
        {
            TestHttpServer gone;
            freePort = gone.Port();
        }
        QTemporaryDir dir;
        TUpdateForm form;
        form.FURL = QStringLiteral("http://127.0.0.1:%1/update/x").arg(freePort);
        form.FFileName = dir.filePath("x");
        form.ShowModal();
        QCOMPARE(form.FResult, crWasError);
        QVERIFY(!QFileInfo::exists(dir.filePath("x")));
        QCOMPARE(form.StatusText->text(), QStringLiteral("Отправка запроса"));
    }

    // The target's folder does not exist. The request is still sent once, but no file appears and
    // the result is crWasError.
    void fileCannotBeCreated()
    {
        TestHttpServer server;
        server.SetResponse("/f", TestResponse::Ok("abc"));
        QTemporaryDir dir;
        const QString fileName = dir.filePath("missing-folder/f");
        QCOMPARE(DownloadFile(server.Url("/f"), fileName, ctDefault, QString()), crWasError);
        QCOMPARE(server.RequestCount(), 1);
        QVERIFY(!QFileInfo::exists(fileName));
    }

    // The older file is longer than the new body, and afterwards it holds exactly "new". This
    // shows it is truncated, not written over in place.
    void replacesExistingFile()
    {
        TestHttpServer server;
        server.SetResponse("/f", TestResponse::Ok("new"));
        QTemporaryDir dir;
        const QString fileName = dir.filePath("f");
        {
            QFile old(fileName);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("an older and longer download");
        }
        QCOMPARE(DownloadFile(server.Url("/f"), fileName, ctDefault, QString()), crSuccess);
        QCOMPARE(ReadAll(fileName), QByteArray("new"));
    }

    // The server sends 5000 of an announced 100000 bytes and then holds the connection open.
    // Escape is pressed once all 5000 bytes are on disk. The result is crCancel, the partial file
    // is kept, and the label shows 5000*100/100000 = 5%. ClientLeftCount, polled by QTRY, confirms
    // the client dropped the connection.
    void escapeWhileReading()
    {
        TestHttpServer server;
        const QByteArray part = Body(5000);
        TestResponse response = TestResponse::Ok(part, "100000");
        response.holdOpen = true;
        server.SetResponse("/f", response);
        QTemporaryDir dir;
        const QString fileName = dir.filePath("f");

        ModalDriver driver;
        bool pressed = false;
        // pressed makes the key click happen only once, however many times the callback runs.
        driver.OnProgress = [&](TUpdateForm *form) {
            if (!pressed && QFileInfo(fileName).size() == part.size()) {
                pressed = true;
                QTest::keyClick(form, Qt::Key_Escape);
            }
        };
        TUpdateForm form;
        form.FURL = server.Url("/f");
        form.FFileName = fileName;
        const int modalResult = form.ShowModal();

        QVERIFY(pressed);
        QCOMPARE(modalResult, int(QDialog::Rejected));
        QCOMPARE(form.FResult, crCancel);
        QCOMPARE(ReadAll(fileName), part);
        QCOMPARE(form.StatusText->text(), QStringLiteral("Завершение соединения"));
        QCOMPARE(form.CopyProgressLabel->text(), QStringLiteral("Загружено 5000/100000 (5%)"));
        QTRY_COMPARE(server.ClientLeftCount(), 1);
    }

    // how selects the way of stopping: 0 Escape, 1 the Cancel button, 2 closing the window.
    void stopBeforeAnswer_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("Escape") << 0;
        QTest::newRow("Cancel button") << 1;
        QTest::newRow("close box") << 2;
    }

    // The server accepts the request but never answers. Each of the three ways of stopping, used
    // once the server has seen the request, must give crWasError with no file. This differs from
    // the crCancel of escapeWhileReading.
    void stopBeforeAnswer()
    {
        QFETCH(int, how);
        TestHttpServer server;
        TestResponse silent;
        silent.answer = false;
        server.SetResponse("/f", silent);
        QTemporaryDir dir;
        const QString fileName = dir.filePath("f");

        ModalDriver driver;
        QString statusWhenStopped;
        driver.OnProgress = [&](TUpdateForm *form) {
            // Waits until the request has reached the server, and acts only once, since
            // statusWhenStopped is set on the first pass.
            if (!statusWhenStopped.isEmpty() || server.RequestCount() == 0)
                return;
            statusWhenStopped = form->StatusText->text();
            if (how == 0)
                QTest::keyClick(form, Qt::Key_Escape);
            else if (how == 1)
                form->AbortButton->click();
            else
                form->close();
        };
        TUpdateForm form;
        form.FURL = server.Url("/f");
        form.FFileName = fileName;
        form.ShowModal();

        QCOMPARE(statusWhenStopped, QStringLiteral("Соединение"));
        QCOMPARE(form.FResult, crWasError);
        QVERIFY(!QFileInfo::exists(fileName));
        // The pending request was abandoned, not left to time out.
        QTRY_COMPARE(server.ClientLeftCount(), 1);
    }
};

QTEST_MAIN(TestUpdateForm)
#include "tst_UpdateForm.moc"
