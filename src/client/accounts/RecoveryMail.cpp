/*
 * Builds and sends the password recovery message. Build assembles Date, From, To, Subject and
 * Message-ID headers, using EncodeHeaderWords for the Cyrillic sender name and subject, and
 * ToWindows1251 for the body. Send builds the message once and passes it to attempt, which runs
 * one libcurl SMTP session. The readMessage callback feeds the message body, and traceReplies
 * collects the server's reply lines. When authentication is refused, authMechanisms reads those
 * replies to decide whether to retry without logging in.
 */
#include "accounts/RecoveryMail.h"

#include "store/ConnectionSettings.h"

#include <QDateTime>
#include <QStringList>
#include <QUuid>

#include <curl/curl.h>
#include <iconv.h>

#include <cerrno>
#include <memory>

namespace RecoveryMail {

QString SenderName()
{
    return QStringLiteral("Noctavel ОО «Дорван»");
}

QString Subject()
{
    return QStringLiteral("Восстановление пароляв программе Noctavel ОО «Дорван»");
}

QString Body(const QString &code)
{
    return QStringLiteral("Noctavel ОО «Дорван» - Восстановление пароля\r\n"
                          "Введите код восстановления в соответствующее поле в форме востановления пароля.\r\n"
                          "Код восстановления: ")
        + code;
}

bool ToWindows1251(const QString &text, QByteArray *out)
{
    // Each call opens and closes its own converter; a failed iconv_open makes the whole message
    // unbuildable.
    iconv_t cd = iconv_open("WINDOWS-1251", "UTF-8");
    if (cd == iconv_t(-1))
        return false;
    QByteArray in = text.toUtf8();
    // Windows-1251 has one byte per character and UTF-8 has at least one, so in.size() bytes
    // always fit; the extra byte keeps the buffer non-empty for an empty text.
    QByteArray result(in.size() + 1, '\0');
    char *inPtr = in.data();
    size_t inLeft = size_t(in.size());
    char *outPtr = result.data();
    size_t outLeft = size_t(result.size());
    const size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    // A character with no Windows-1251 byte makes iconv fail, and then nothing is written to *out.
    if (r == size_t(-1) || inLeft != 0)
        return false;
    // outLeft is the unused tail of the buffer, so cutting it leaves exactly the converted bytes.
    result.truncate(result.size() - int(outLeft));
    *out = result;
    return true;
}

QByteArray EncodeHeaderWords(const QString &text)
{
    // Any character below 32 or above 126 forces encoding; a fully printable ASCII text is
    // returned unchanged as a single plain word.
    bool ascii = true;
    for (const QChar c : text) {
        if (c.unicode() < 32 || c.unicode() > 126)
            ascii = false;
    }
    if (ascii)
        return text.toLatin1();
    // UTF-8 words of whole characters, at most 36 bytes each (48 in Base64), so that a word
    // with its frame and a header name still fits a 78-character line.
    QList<QByteArray> words;
    QByteArray chunk;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A high surrogate is taken together with the character after it, so a pair is never split
        // between two words; a lone one at the end is taken alone.
        qsizetype len = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const QByteArray bytes = text.mid(i, len).toUtf8();
        i += len - 1;
        // A word closes before the next character would push it past 36 bytes: Cyrillic letters
        // take two bytes each, so each word holds 18 of them.
        if (chunk.size() + bytes.size() > 36) {
            words << chunk;
            chunk.clear();
        }
        chunk += bytes;
    }
    if (!chunk.isEmpty())
        words << chunk;
    QByteArray out;
    for (const QByteArray &w : words) {
        // Words after the first go on continuation lines, each starting with a space, which folds
        // the header; the encoded form "=?UTF-8?B?" plus 48 Base64 characters plus "?=" is 60
        // characters long.
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + w.toBase64() + "?=";
    }
    return out;
}

namespace {
// Whether a text can stand in a header line or an SMTP command without changing it.
bool safeForHeader(const QString &text)
{
    for (const QChar c : text) {
        // Characters 0 to 31 and 127 are refused, so a CR or LF cannot start an extra header or
        // SMTP command.
        if (c.unicode() < 32 || c.unicode() == 127)
            return false;
    }
    return !text.isEmpty();
}

QByteArray senderDomain(const QString &address)
{
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    return at < 0 ? QByteArray("localhost") : address.mid(at + 1).toUtf8();
}
}

QByteArray Build(const QString &senderAddress, const QString &recipient, const QString &code)
{
    // Both addresses are checked before anything else; an empty result tells Send not to send.
    if (!safeForHeader(senderAddress) || !safeForHeader(recipient))
        return {};
    QByteArray body;
    if (!ToWindows1251(Body(code), &body))
        return {};
    QByteArray m;
    m += "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    // The encoded display name and the angle-bracketed address sit on separate lines, the second
    // one folded with a leading space.
    m += "From: " + EncodeHeaderWords(SenderName()) + "\r\n <" + senderAddress.toUtf8() + ">\r\n";
    m += "To: " + recipient.toUtf8() + "\r\n";
    m += "Subject: " + EncodeHeaderWords(Subject()) + "\r\n";
    m += "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + "@"
        + senderDomain(senderAddress) + ">\r\n";
    m += "MIME-Version: 1.0\r\n";
    m += "Content-Type: text/plain; charset=Windows-1251\r\n";
    m += "Content-Transfer-Encoding: 8bit\r\n";
    m += "\r\n";
    m += body;
    return m;
}

namespace {
struct Upload {
    QByteArray data;
    qsizetype offset = 0;
};

// libcurl's read callback: it copies as much of the rest of the message as fits, and returning 0
// once offset reaches the end tells libcurl the upload is complete.
size_t readMessage(char *buffer, size_t size, size_t count, void *userdata)
{
    auto *upload = static_cast<Upload *>(userdata);
    const size_t room = size * count;
    const size_t left = size_t(upload->data.size() - upload->offset);
    const size_t n = std::min(room, left);
    memcpy(buffer, upload->data.constData() + upload->offset, n);
    upload->offset += qsizetype(n);
    return n;
}

// Collects the server's replies, to learn which AUTH mechanisms it listed.
int traceReplies(CURL *, curl_infotype type, char *data, size_t size, void *userdata)
{
    // Only text received from the server is kept, which for SMTP means its reply lines, EHLO
    // included; returning 0 lets the transfer go on.
    if (type == CURLINFO_HEADER_IN)
        static_cast<QByteArray *>(userdata)->append(data, qsizetype(size));
    return 0;
}

// The mechanisms of the EHLO reply's AUTH line; null when there is none.
std::unique_ptr<QList<QByteArray>> authMechanisms(const QByteArray &replies)
{
    std::unique_ptr<QList<QByteArray>> result;
    for (QByteArray line : replies.split('\n')) {
        line = line.trimmed();
        // Only 250 lines count; mid(4) skips both "250-" and "250 ".
        if (line.size() < 4 || !line.startsWith("250"))
            continue;
        const QByteArray keyword = line.mid(4).trimmed();
        // "250-AUTH PLAIN LOGIN" gives the keyword "AUTH PLAIN LOGIN" and the list {PLAIN, LOGIN}.
        // A bare "AUTH" gives an empty but non-null list, so the caller can tell it apart from a
        // server with no AUTH line.
        if (keyword.toUpper().startsWith("AUTH ") || keyword.toUpper() == "AUTH") {
            if (!result)
                result = std::make_unique<QList<QByteArray>>();
            for (const QByteArray &m : keyword.mid(4).simplified().split(' '))
                if (!m.isEmpty())
                    result->append(m.toUpper());
        }
    }
    return result;
}

CURLcode attempt(const ConnectionSettings &settings, const QByteArray &recipient, const QByteArray &message,
                 bool authenticate, QByteArray *replies, QString *error)
{
    CURL *curl = curl_easy_init();
    if (!curl)
        return CURLE_FAILED_INIT;
    QString host = settings.mailHost;
    // An IPv6 literal such as "::1" is bracketed to "[::1]" so that its colons are not read as the
    // port separator.
    if (host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('[')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    const QByteArray url = QStringLiteral("smtp://%1:%2").arg(host).arg(settings.mailPort).toUtf8();
    const QByteArray from = "<" + settings.mailAccount.toUtf8() + ">";
    const QByteArray to = "<" + recipient + ">";
    const QByteArray user = settings.mailAccount.toUtf8();
    const QByteArray password = settings.mailPassword.toUtf8();
    curl_slist *recipients = curl_slist_append(nullptr, to.constData());
    Upload upload{message, 0};
    // libcurl writes its detailed message here, and it is used in preference to the generic text
    // for the return code.
    char errorBuffer[CURL_ERROR_SIZE] = {0};

    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp");
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    if (authenticate) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
        // Only LOGIN is allowed, so a server that lacks it refuses rather than falling back to
        // another mechanism.
        curl_easy_setopt(curl, CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN");
    }
    // STARTTLS when the server offers it, with the certificate checked; plain otherwise.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 15L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, readMessage);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, traceReplies);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, replies);
    // libcurl calls the debug function only while verbose output is on, so traceReplies depends on
    // this option.
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);

    const CURLcode rc = curl_easy_perform(curl);
    // *error is set only on failure, and only when the caller passed somewhere to put it.
    if (rc != CURLE_OK && error)
        *error = QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc));
    // Freed only after the transfer, because libcurl reads the recipient list and every option
    // buffer during curl_easy_perform.
    curl_slist_free_all(recipients);
    curl_easy_cleanup(curl);
    return rc;
}
}

bool Send(const ConnectionSettings &settings, const QString &recipient, const QString &code, QString *error)
{
    // The static initialiser runs curl_global_init once per process; if it fails, every later Send
    // returns false without setting *error.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!initialised)
        return false;
    const QByteArray message = Build(settings.mailAccount, recipient, code);
    if (message.isEmpty()) {
        if (error)
            *error = QStringLiteral("The message cannot be built for this address");
        return false;
    }
    QByteArray replies;
    // The first attempt always authenticates with the mail account's credentials.
    CURLcode rc = attempt(settings, recipient.toUtf8(), message, true, &replies, error);
    if (rc == CURLE_LOGIN_DENIED) {
        // Refused because the server lists AUTH without LOGIN: then the mail goes without
        // authentication. A refused LOGIN stays a failure.
        const auto mechanisms = authMechanisms(replies);
        // A server with no AUTH line, or one that lists LOGIN, gets no second attempt; the replies
        // are cleared so the second session's trace starts empty.
        if (mechanisms && !mechanisms->contains("LOGIN")) {
            replies.clear();
            rc = attempt(settings, recipient.toUtf8(), message, false, &replies, error);
        }
    }
    return rc == CURLE_OK;
}

}
