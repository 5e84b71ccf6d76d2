#pragma once
#include <QByteArray>
#include <QString>

struct ConnectionSettings;

// The recovery message and its delivery over SMTP (libcurl).
namespace RecoveryMail {

// The sender's display name.
QString SenderName();
QString Subject();
// Three lines; the last ends with the code and no line break.
QString Body(const QString &code);

// The whole message as sent: headers (non-ASCII words as RFC 2047 encoded words), a blank
// line and the body in Windows-1251. Empty when a value cannot be carried safely (a line break
// or other control character in an address) or the body cannot be converted.
QByteArray Build(const QString &senderAddress, const QString &recipient, const QString &code);

// Text to Windows-1251; false when a character has no place in it.
bool ToWindows1251(const QString &text, QByteArray *out);
// A header value as encoded words where it is not plain ASCII, folded to fit the line limit.
QByteArray EncodeHeaderWords(const QString &text);

// Sends the code to the recipient through the mail settings' server: AUTH LOGIN when the server
// offers it, none when it offers none; STARTTLS (certificate checked) when offered. 15 s to
// connect, 60 s for the whole exchange. False on any failure; *error gets libcurl's reason.
bool Send(const ConnectionSettings &settings, const QString &recipient, const QString &code,
          QString *error = nullptr);

}
