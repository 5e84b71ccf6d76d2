// The updater's flow in process: folder, clipboard, download, signature check, outcome, setup start.
#include "ModalDriver.h"
#include "TestHttpServer.h"
#include "UMainUpdater.h"
#include "UpdateForm.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sodium.h>

#include <cerrno>

namespace {

// The tests serve the setup at this path and its signature at the same path with ".sig" appended.
const QByteArray SetupUrlPath = "/update/NoctavelDorvan_setup.exe";

// Each instance makes a fresh random signing pair, so publisher and stranger in one test never
// share a key. sodium_init must already have run; initTestCase does this.
struct KeyPair
{
    QByteArray publicKey{crypto_sign_PUBLICKEYBYTES, Qt::Uninitialized};
    QByteArray secretKey{crypto_sign_SECRETKEYBYTES, Qt::Uninitialized};
    KeyPair()
    {
        crypto_sign_keypair(reinterpret_cast<unsigned char *>(publicKey.data()),
                            reinterpret_cast<unsigned char *>(secretKey.data()));
    }
    QByteArray Sign(const QByteArray &content) const
    {
        QByteArray signature(crypto_sign_BYTES, Qt::Uninitialized);
        // The signature is detached and is crypto_sign_BYTES long. The "short" row cuts it to 63
        // bytes, one below that length.
        crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char *>(content.constData()),
                             static_cast<unsigned long long>(content.size()),
                             reinterpret_cast<const unsigned char *>(secretKey.constData()));
        return signature;
    }
};

void WriteIni(const QString &folder, const QString &host, const QString &publicKey)
{
    QSettings ini(folder + "/Updater.ini", QSettings::IniFormat);
    ini.setValue("Update/Host", host);
    // A null key leaves PublicKey out of the file entirely, which is how the "no public key" row
    // is built.
    if (!publicKey.isNull())
        ini.setValue("Update/PublicKey", publicKey);
}

QByteArray ReadAll(const QString &fileName)
{
    QFile file(fileName);
    // A missing or unreadable file yields an empty array, so a comparison fails instead of
    // aborting the test.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestFormUpdater : public QObject
{
    Q_OBJECT

private:
    // Runs one updater flow to its end with the driver in front of it.
    // The ModalDriver of the caller answers the windows it opens.
    static void RunFlow(const QString &folder)
    {
        // The checks require the form to be hidden right after construction, with Timer1 running
        // at 1000 ms.
        TFormUpdater form(folder);
        QSignalSpy ended(&form, &TFormUpdater::TerminationRequested);
        QVERIFY(!form.isVisible());
        QVERIFY(form.Timer1->isActive());
        QCOMPARE(form.Timer1->interval(), 1000);
        // QTRY keeps the event loop turning, which lets the driver's timer and the updater's
        // windows run. The 60 s limit bounds the whole flow.
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 60000);
        // Timer1 must be stopped once termination is requested.
        QVERIFY(!form.Timer1->isActive());
    }

    static QByteArray Script(const QString &marker)
    {
        // The published setup is a shell script that writes "ran" into the marker file, so the
        // test can tell whether the downloaded file was actually executed.
        return "#!/bin/sh\necho ran > '" + QFile::encodeName(marker) + "'\n";
    }

private slots:
    void initTestCase()
    {
        QVERIFY(sodium_init() >= 0);
        // Proxy variables are cleared so requests to the loopback server are not routed elsewhere.
        for (const char *name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
            qunsetenv(name);
    }

    void flow_data()
    {
        QTest::addColumn<QString>("signature"); // how the published signature is made
        QTest::addColumn<QString>("key");       // what Updater.ini holds as PublicKey
        QTest::addColumn<bool>("earlierDownload");
        QTest::addColumn<bool>("runs");

        // The setup should run only when a good signature is paired with a good key. Every other
        // row expects a download followed by a refusal.
        QTest::newRow("signed") << "good" << "good" << false << true;
        QTest::newRow("signed, over an earlier download") << "good" << "good" << true << true;
        QTest::newRow("signed by another key") << "other key" << "good" << false << false;
        QTest::newRow("signature of other content") << "other content" << "good" << false << false;
        QTest::newRow("signature missing") << "missing" << "good" << false << false;
        QTest::newRow("signature cut short") << "short" << "good" << false << false;
        QTest::newRow("no public key") << "good" << "none" << false << false;
        QTest::newRow("malformed public key") << "good" << "malformed" << false << false;
    }

    void flow()
    {
        QFETCH(QString, signature);
        QFETCH(QString, key);
        QFETCH(bool, earlierDownload);
        QFETCH(bool, runs);

        QTemporaryDir dir;
        const QString marker = dir.filePath("setup-ran");
        const QByteArray setup = Script(marker);
        const KeyPair publisher;
        const KeyPair stranger;

        TestHttpServer server;
        server.SetResponse(SetupUrlPath, TestResponse::Ok(setup));
        if (signature == "good")
            server.SetResponse(SetupUrlPath + ".sig", TestResponse::Ok(publisher.Sign(setup)));
        else if (signature == "other key")
            server.SetResponse(SetupUrlPath + ".sig", TestResponse::Ok(stranger.Sign(setup)));
        else if (signature == "other content")
            server.SetResponse(SetupUrlPath + ".sig", TestResponse::Ok(publisher.Sign(setup + "\n")));
        else if (signature == "short")
            server.SetResponse(SetupUrlPath + ".sig", TestResponse::Ok(publisher.Sign(setup).left(63)));

        QString keyText;
        if (key == "good")
            keyText = QString::fromLatin1(publisher.publicKey.toBase64());
        else if (key == "malformed")
            keyText = QString::fromLatin1(publisher.publicKey.left(31).toBase64());
        WriteIni(dir.path(), server.Host(), keyText);

        const QString setupFile = dir.filePath("Update/NoctavelDorvan_setup.exe");
        // The stale file is 20000 bytes, longer than the script, so the ReadAll check can pass
        // only if the old contents were fully replaced.
        if (earlierDownload) {
            QVERIFY(QDir(dir.path()).mkdir("Update"));
            QFile old(setupFile);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(QByteArray(20000, 'x'));
        }
        // The clipboard is made non-empty so the later check shows that the updater cleared it.
        QGuiApplication::clipboard()->setText("text copied before the update");

        // The driver must exist before RunFlow, because only it answers the windows that the flow
        // opens inside its nested loops.
        ModalDriver driver;
        RunFlow(dir.path());
        if (QTest::currentTestFailed())
            return;

        QCOMPARE(driver.ProgressDialogsSeen, 1);
        // The final label must show the full script size twice. For a script of 60 bytes, the
        // expected text is the prefix followed by "60/60 (100%)".
        QCOMPARE(driver.FinalLabel,
                 QStringLiteral("Загружено %1/%1 (100%)").arg(setup.size()));
        QCOMPARE(ReadAll(setupFile), setup);
        QVERIFY(QGuiApplication::clipboard()->text().isEmpty());
        QCOMPARE(driver.Messages.size(), 1);
        const ModalDriver::Message message = driver.Messages.first();
        if (runs) {
            QCOMPARE(message.text, QStringLiteral("Обновление загружено"));
            QCOMPARE(message.title, QStringLiteral("Обновление программы «Noctavel ОО «Дорван»"));
            QCOMPARE(message.icon, QMessageBox::Information);
            // The setup runs outside this process, so the marker is polled for up to 20 s.
            QTRY_COMPARE_WITH_TIMEOUT(ReadAll(marker), QByteArray("ran\n"), 20000);
        } else {
            QCOMPARE(message.text, QStringLiteral("Не удалось загрузить обновление!"));
            QCOMPARE(message.title, QStringLiteral("Загрузка файла"));
            QCOMPARE(message.icon, QMessageBox::Critical);
            // On refusal the downloaded file stays in place but must not be executable, and the
            // script must never have run.
            QVERIFY(!QFileInfo(setupFile).isExecutable());
            QVERIFY(!QFileInfo::exists(marker));
        }
    }

    void stopped_data()
    {
        QTest::addColumn<bool>("answered"); // whether the server has begun the body
        QTest::addColumn<QString>("text");
        QTest::newRow("while the body is read") << true << "Отменена загрузка обновления!";
        QTest::newRow("before the server answers") << false << "Не удалось загрузить обновление!";
    }

    void stopped()
    {
        QFETCH(bool, answered);
        QFETCH(QString, text);

        QTemporaryDir dir;
        const QByteArray part(5000, 'p');
        TestHttpServer server;
        // The response declares 100000 bytes, sends 5000, and then holds the connection open. The
        // download therefore stalls mid-body until it is cancelled.
        TestResponse response = TestResponse::Ok(part, "100000");
        response.answer = answered;
        response.holdOpen = true;
        server.SetResponse(SetupUrlPath, response);
        WriteIni(dir.path(), server.Host(), QString::fromLatin1(KeyPair().publicKey.toBase64()));
        const QString setupFile = dir.filePath("Update/NoctavelDorvan_setup.exe");

        ModalDriver driver;
        bool pressed = false;
        driver.OnProgress = [&](TUpdateForm *form) {
            // When the server answers, Escape waits until all 5000 bytes are on disk. Otherwise it
            // waits until the server has recorded the single request. The pressed flag sends the
            // key only once.
            const bool ready = answered ? QFileInfo(setupFile).size() == part.size()
                                        : server.RequestCount() == 1;
            if (!pressed && ready) {
                pressed = true;
                QTest::keyClick(form, Qt::Key_Escape);
            }
        };
        RunFlow(dir.path());
        if (QTest::currentTestFailed())
            return;

        QVERIFY(pressed);
        QCOMPARE(driver.Messages.size(), 1);
        QCOMPARE(driver.Messages.first().text, text);
        QCOMPARE(driver.Messages.first().title, QStringLiteral("Загрузка файла"));
        QCOMPARE(driver.Messages.first().icon, QMessageBox::Critical);
        // The partial file should exist only when part of the body had arrived.
        QCOMPARE(QFileInfo::exists(setupFile), answered);
        if (answered)
            QCOMPARE(ReadAll(setupFile), part);
        // Nothing more was asked of the server: no signature fetch after a stop.
        QCOMPARE(server.RequestCount(), 1);
    }

    void folderCannotBeCreated()
    {
        QTemporaryDir dir;
        TestHttpServer server;
        server.SetResponse(SetupUrlPath, TestResponse::Ok("setup"));
        WriteIni(dir.path(), server.Host(), QString::fromLatin1(KeyPair().publicKey.toBase64()));
        {
            // A plain file where the folder should be.
            QFile blocker(dir.filePath("Update"));
            // A plain file named Update blocks creation of the folder, so the expected message
            // carries EEXIST.
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }

        ModalDriver driver;
        RunFlow(dir.path());
        if (QTest::currentTestFailed())
            return;

        QCOMPARE(driver.Messages.size(), 1);
        QCOMPARE(driver.Messages.first().text,
                 QStringLiteral("Создание нового каталога прошло неудачно и вызвало ошибку : %1")
                     .arg(EEXIST));
        QCOMPARE(driver.Messages.first().title, QGuiApplication::applicationDisplayName());
        QCOMPARE(driver.ProgressDialogsSeen, 0);
        // Failing to create the folder must stop the flow before any progress dialog opens or any
        // request is made.
        QCOMPARE(server.RequestCount(), 0);
    }

    void hostNotUsable_data()
    {
        QTest::addColumn<QString>("host");
        QTest::newRow("missing") << QString();
        QTest::newRow("with a path") << "%1/elsewhere?";
        QTest::newRow("with credentials") << "user@%1";
    }

    void hostNotUsable()
    {
        QFETCH(QString, host);
        QTemporaryDir dir;
        TestHttpServer server;
        server.SetResponse(SetupUrlPath, TestResponse::Ok("setup"));
        WriteIni(dir.path(), host.isNull() ? QString() : host.arg(server.Host()),
                 QString::fromLatin1(KeyPair().publicKey.toBase64()));

        ModalDriver driver;
        RunFlow(dir.path());
        if (QTest::currentTestFailed())
            return;

        QCOMPARE(driver.Messages.size(), 1);
        QCOMPARE(driver.Messages.first().text, QStringLiteral("Не удалось загрузить обновление!"));
        // Each unusable host must be rejected without contacting the server.
        QCOMPARE(server.RequestCount(), 0);
        // The Update folder still exists, so the folder step ran before the host was rejected.
        QVERIFY(QFileInfo(dir.filePath("Update")).isDir());
    }
};

QTEST_MAIN(TestFormUpdater)
#include "tst_FormUpdater.moc"
