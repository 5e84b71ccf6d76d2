// The real Updater program, copied beside its Updater.ini, on an X display; xdotool
// answers its message box as a player would.
#include "TestHttpServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sodium.h>

// Runs the built Updater executable end to end: a signed shell script is served as the setup, and
// the message box is confirmed through xdotool.
class TestUpdaterProgram : public QObject
{
    Q_OBJECT

private:
    // Returns the trimmed standard output. It returns an empty string if xdotool fails to finish
    // within 10 seconds or exits non-zero, so an empty result also means a search found nothing.
    static QString RunXdotool(const QStringList &arguments)
    {
        QProcess xdotool;
        xdotool.start(QStringLiteral("xdotool"), arguments);
        if (!xdotool.waitForFinished(10000) || xdotool.exitCode() != 0)
            return QString();
        return QString::fromUtf8(xdotool.readAllStandardOutput()).trimmed();
    }

private slots:
    void signedSetupIsDownloadedAndStarted()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X display (scripts/test starts one)");
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QSKIP("needs xdotool");
        QVERIFY(sodium_init() >= 0);

        QTemporaryDir dir;
        const QString program = dir.filePath("Updater");
        // The program is copied into the temporary folder with owner-execute set, so Updater.ini
        // can be written beside it.
        QVERIFY(QFile::copy(QStringLiteral(NOCTAVEL_UPDATER_EXE), program));
        QVERIFY(QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner));

        const QString marker = dir.filePath("setup-ran");
        // When run, the setup writes "ran" and a newline to the marker, 4 bytes in all, which the
        // final check waits for.
        const QByteArray setup = "#!/bin/sh\necho ran > '" + QFile::encodeName(marker) + "'\n";
        QByteArray publicKey(crypto_sign_PUBLICKEYBYTES, Qt::Uninitialized);
        QByteArray secretKey(crypto_sign_SECRETKEYBYTES, Qt::Uninitialized);
        crypto_sign_keypair(reinterpret_cast<unsigned char *>(publicKey.data()),
                            reinterpret_cast<unsigned char *>(secretKey.data()));
        QByteArray signature(crypto_sign_BYTES, Qt::Uninitialized);
        crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char *>(setup.constData()),
                             static_cast<unsigned long long>(setup.size()),
                             reinterpret_cast<const unsigned char *>(secretKey.constData()));

        TestHttpServer server;
        server.SetResponse("/update/NoctavelDorvan_setup.exe", TestResponse::Ok(setup));
        // The signature is published at the setup's path with ".sig" appended, signed with the key
        // whose public half goes into Updater.ini.
        server.SetResponse("/update/NoctavelDorvan_setup.exe.sig", TestResponse::Ok(signature));
        {
            // The QSettings object is scoped so the ini is written to disk before Updater starts.
            QSettings ini(dir.filePath("Updater.ini"), QSettings::IniFormat);
            ini.setValue("Update/Host", server.Host());
            ini.setValue("Update/PublicKey", QString::fromLatin1(publicKey.toBase64()));
        }

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        QProcess updater;
        updater.setProcessEnvironment(environment);
        // The working directory is the system temp folder, not the program's folder, so the ini
        // can only be found beside the program.
        updater.setWorkingDirectory(QDir::tempPath());
        updater.start(program, QStringList());
        QVERIFY2(updater.waitForStarted(), qPrintable(updater.errorString()));

        // The outcome message carries the publisher's caption.
        QString window;
        // Polls for up to 60 seconds for a visible window with the publisher's caption. It stops
        // early if Updater exits, and the assignment keeps the last search output for the checks
        // below.
        QTRY_VERIFY_WITH_TIMEOUT(
            !(window = RunXdotool({"search", "--onlyvisible", "--name", "Noctavel ОО"})).isEmpty()
                || updater.state() == QProcess::NotRunning,
            60000);
        QVERIFY2(!window.isEmpty(), updater.readAllStandardError().constData());
        // A search can print several window ids, one per line; only the first is used.
        window = window.split('\n').first();
        // The setup is already saved in the Update subfolder by the time the message shows.
        QVERIFY(QFileInfo::exists(dir.filePath("Update/NoctavelDorvan_setup.exe")));
        QVERIFY(!QFileInfo::exists(marker)); // nothing runs before the player has read the message

        // The window is focused and synced before Return is sent, so the key reaches the message
        // box.
        RunXdotool({"windowfocus", "--sync", window});
        RunXdotool({"key", "Return"});

        const bool finished = updater.waitForFinished(60000);
        const QByteArray errors = updater.readAllStandardError();
        QVERIFY2(finished, errors.constData());
        QVERIFY2(updater.exitStatus() == QProcess::NormalExit && updater.exitCode() == 0,
                 errors.constData());
        // The marker is polled for up to 20 seconds, because the setup can finish after Updater
        // exits. Two requests means exactly the setup and its signature were fetched.
        QTRY_COMPARE_WITH_TIMEOUT(QFile(marker).size(), qint64(4), 20000);
        QCOMPARE(server.RequestCount(), 2);
    }
};

QTEST_MAIN(TestUpdaterProgram)
#include "tst_UpdaterProgram.moc"
