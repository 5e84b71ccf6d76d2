/*
 * Decodes the publisher's Ed25519 public key, fetches a detached signature over a fresh
 * THttpSession, and checks a whole file against it with libsodium.
 */
#include "SetupSignature.h"

#include "HttpSession.h"

#include <QFile>

#include <sodium.h>

namespace {
// Anything longer than a signature is not one; no need to read it all.
constexpr qint64 MaxSignatureBytes = 4096;
} // namespace

QByteArray DecodePublicKey(const QString &base64)
{
    // Any invalid base64 character fails the decode instead of being skipped.
    const auto decoded = QByteArray::fromBase64Encoding(base64.trimmed().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != crypto_sign_PUBLICKEYBYTES)
        return QByteArray();
    return decoded.decoded;
}

std::optional<QByteArray> FetchSignature(const QString &url)
{
    // A new session per call, using the system's proxy settings.
    THttpSession session(QByteArrayLiteral("Test update system"), ctDefault, QByteArray());
    std::unique_ptr<THttpUrl> handle = session.OpenUrl(url);
    if (!handle)
        return std::nullopt;
    QByteArray signature;
    char block[1024];
    for (;;) {
        const qint64 count = handle->Read(block, sizeof block);
        if (count < 0)
            return std::nullopt;
        if (count == 0)
            break;
        signature.append(block, qsizetype(count));
        // Checked after each 1024-byte block, so at most 5120 bytes are read before giving up.
        if (signature.size() > MaxSignatureBytes)
            return std::nullopt;
    }
    return signature;
}

bool VerifyFileSignature(const QString &fileName, const QByteArray &signature,
                         const QByteArray &publicKey)
{
    // sodium_init returns 1 when already initialised, which is accepted.
    if (sodium_init() < 0)
        return false;
    // E.g. a 65-byte signature, such as one with a trailing newline, fails here.
    if (signature.size() != crypto_sign_BYTES || publicKey.size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    const uchar *content = nullptr;
    QByteArray small;
    // An empty file cannot be mapped, so an empty buffer's pointer is passed with length 0.
    if (size > 0) {
        content = file.map(0, size);
        if (!content)
            return false;
    } else {
        content = reinterpret_cast<const uchar *>(small.constData());
    }
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()),
                                       content, static_cast<unsigned long long>(size),
                                       reinterpret_cast<const unsigned char *>(publicKey.constData()))
           == 0;
}
