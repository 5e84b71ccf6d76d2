#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Ed25519 detached signatures of the setup program (libsodium).

// The publisher's key from its base64 text; empty when it is not exactly 32 bytes.
QByteArray DecodePublicKey(const QString &base64);

// Fetches the signature published at url over HTTP; nothing when the fetch fails.
std::optional<QByteArray> FetchSignature(const QString &url);

// True only when signature is a valid signature of the file's whole content under publicKey.
bool VerifyFileSignature(const QString &fileName, const QByteArray &signature,
                         const QByteArray &publicKey);
