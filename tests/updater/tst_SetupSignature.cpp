// Ed25519 checks of the setup program and the fetch of its published signature.
#include "SetupSignature.h"
#include "TestHttpServer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sodium.h>

// The key pair made in initTestCase is shared by every test and data row. Sign makes signatures
// with its secret half. The tests then check key decoding, file verification and the signature
// fetch against that pair.
class TestSetupSignature : public QObject
{
    Q_OBJECT

private:
    // Both arrays start uninitialized and are filled by crypto_sign_keypair in initTestCase, which
    // QtTest runs before any data function. Their sizes come from libsodium: 32 bytes for the
    // public key and 64 for the secret key.
    QByteArray FPublicKey{crypto_sign_PUBLICKEYBYTES, Qt::Uninitialized};
    QByteArray FSecretKey{crypto_sign_SECRETKEYBYTES, Qt::Uninitialized};

    // Makes a detached Ed25519 signature of crypto_sign_BYTES (64) bytes. The length out-parameter
    // is nullptr because a detached signature always has that fixed size.
    QByteArray Sign(const QByteArray &content) const
    {
        QByteArray signature(crypto_sign_BYTES, Qt::Uninitialized);
        crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char *>(content.constData()),
                             static_cast<unsigned long long>(content.size()),
                             reinterpret_cast<const unsigned char *>(FSecretKey.constData()));
        return signature;
    }

private slots:
    void initTestCase()
    {
        // sodium_init returns 0 on first success, 1 if libsodium was already initialised, and -1
        // on failure, so only the negative result fails the test.
        QVERIFY(sodium_init() >= 0);
        crypto_sign_keypair(reinterpret_cast<unsigned char *>(FPublicKey.data()),
                            reinterpret_cast<unsigned char *>(FSecretKey.data()));
        // The fetch test talks to a loopback server, which must be reached directly whatever proxy
        // the environment names.
        for (const char *name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
            qunsetenv(name);
    }

    // A valid key is exactly 32 bytes in base64, and surrounding spaces are tolerated. One byte
    // too few or too many is rejected. Replacing the fourth character with '*' leaves text that is
    // not base64.
    void decodePublicKey_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("32 bytes") << QString::fromLatin1(FPublicKey.toBase64()) << true;
        QTest::newRow("with spaces around") << " " + QString::fromLatin1(FPublicKey.toBase64()) + " "
                                            << true;
        QTest::newRow("31 bytes") << QString::fromLatin1(FPublicKey.left(31).toBase64()) << false;
        QTest::newRow("33 bytes") << QString::fromLatin1((FPublicKey + "x").toBase64()) << false;
        QTest::newRow("not base64") << QString::fromLatin1(FPublicKey.toBase64()).replace(3, 1, "*")
                                    << false;
        QTest::newRow("empty") << QString() << false;
    }

    // The two comparisons together require a valid text to yield exactly the generated key, and an
    // invalid one to yield an empty array rather than a partial decode.
    void decodePublicKey()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const QByteArray key = DecodePublicKey(text);
        QCOMPARE(key == FPublicKey, valid);
        QCOMPARE(key.isEmpty(), !valid);
    }

    // content is written to the file and signedContent is what gets signed, so rows where they
    // differ test tampering. A 70000-byte setup has its byte at index 100 changed from 's' to 't'.
    // signatureLength trims the 64-byte signature to 63 or 0 bytes.
    void verify_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("signedContent");
        QTest::addColumn<int>("signatureLength");
        QTest::addColumn<bool>("valid");
        const QByteArray setup(70000, 's');
        QTest::newRow("genuine") << setup << setup << 64 << true;
        QTest::newRow("empty file, signed") << QByteArray() << QByteArray() << 64 << true;
        QTest::newRow("one byte changed") << QByteArray(setup).replace(100, 1, "t") << setup << 64
                                          << false;
        QTest::newRow("signature cut short") << setup << setup << 63 << false;
        QTest::newRow("no signature") << setup << setup << 0 << false;
    }

    void verify()
    {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, signedContent);
        QFETCH(int, signatureLength);
        QFETCH(bool, valid);
        QTemporaryDir dir;
        QFile file(dir.filePath("setup"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        // With signatureLength 64, left() keeps the whole signature; smaller values cut it.
        const QByteArray signature = Sign(signedContent).left(signatureLength);
        QCOMPARE(VerifyFileSignature(file.fileName(), signature, FPublicKey), valid);
    }

    // A genuine signature fails against a different public key. A missing file fails even with a
    // signature of empty content, although the "empty file, signed" row shows an existing empty
    // file passes.
    void verifyRejectsOtherKeyAndMissingFile()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath("setup"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("setup");
        file.close();
        QByteArray otherKey(crypto_sign_PUBLICKEYBYTES, Qt::Uninitialized);
        QByteArray otherSecret(crypto_sign_SECRETKEYBYTES, Qt::Uninitialized);
        crypto_sign_keypair(reinterpret_cast<unsigned char *>(otherKey.data()),
                            reinterpret_cast<unsigned char *>(otherSecret.data()));
        QVERIFY(VerifyFileSignature(file.fileName(), Sign("setup"), FPublicKey));
        QVERIFY(!VerifyFileSignature(file.fileName(), Sign("setup"), otherKey));
        QVERIFY(!VerifyFileSignature(dir.filePath("absent"), Sign(QByteArray()), FPublicKey));
    }

    void fetch_data()
    {
        QTest::addColumn<bool>("published");
        QTest::addColumn<bool>("fetched");
        QTest::newRow("published") << true << true;
        QTest::newRow("not found") << false << false;
    }

    // Without SetResponse the server has nothing at the path, and the result must be an empty
    // optional. RequestCount of 1 in both rows means exactly one request, with no retry after a
    // miss.
    void fetch()
    {
        QFETCH(bool, published);
        QFETCH(bool, fetched);
        TestHttpServer server;
        const QByteArray signature = Sign("setup");
        if (published)
            server.SetResponse("/update/setup.exe.sig", TestResponse::Ok(signature));
        const std::optional<QByteArray> result = FetchSignature(server.Url("/update/setup.exe.sig"));
        QCOMPARE(result.has_value(), fetched);
        if (fetched)
            QCOMPARE(*result, signature);
        QCOMPARE(server.RequestCount(), 1);
    }
};

QTEST_MAIN(TestSetupSignature)
#include "tst_SetupSignature.moc"
