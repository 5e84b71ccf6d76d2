/*
 * Wraps one libspeechd connection as a voice family. The constructor opens the connection once,
 * and every later call checks it first, so a daemon that could not be reached turns each call into
 * a no-op. voiceNames fills a list of the daemon's raw voice names in the same order as the names
 * it returns, and openVoice indexes that list by position.
 */
#include "speech/SpdEngine.h"

#include <QLocale>

#include <libspeechd.h>

namespace {
inline SPDConnection *C(void *p) { return static_cast<SPDConnection *>(p); }
}

SpdEngine::SpdEngine(const QString &socketPath)
{
    char *error = nullptr;
    SPDConnectionAddress *address = nullptr;
    // path must outlive spd_open2, because own.unix_socket_name points into its buffer.
    QByteArray path = socketPath.toLocal8Bit();
    SPDConnectionAddress own{};
    if (!socketPath.isEmpty()) {
        own.method = SPD_METHOD_UNIX_SOCKET;
        own.unix_socket_name = path.data();
        address = &own;
    } else {
        address = spd_get_default_address(&error);
        free(error);
        error = nullptr;
        if (!address)
            return;
    }
    // No autospawn: a daemon that is not running stays not running.
    m_conn = spd_open2("Noctavel", "speech", nullptr, SPD_MODE_SINGLE, address, 0, &error);
    free(error);
    // Only an address from spd_get_default_address is heap-allocated and freed here; own lives on
    // the stack.
    if (address != &own) {
        free(address->unix_socket_name);
        free(address->inet_socket_host);
        free(address);
    }
}

SpdEngine::~SpdEngine()
{
    if (m_conn) {
        spd_cancel(C(m_conn));
        spd_close(C(m_conn));
    }
}

QStringList SpdEngine::voiceNames()
{
    QStringList names;
    m_voiceNames.clear();
    if (!m_conn)
        return names;
    SPDVoice **voices = spd_list_synthesis_voices(C(m_conn));
    if (!voices)
        return names;
    for (int i = 0; voices[i]; ++i) {
        const QString lang = QString::fromUtf8(voices[i]->language ? voices[i]->language : "");
        QString langName = QLocale::languageToString(QLocale(lang).language());
        // An empty or unrecognised language code gives QLocale::C, so the raw code is shown in
        // place of a language name.
        if (lang.isEmpty() || QLocale(lang).language() == QLocale::C)
            langName = lang;
        names << QString::fromUtf8(voices[i]->name) + QStringLiteral(" (") + langName + QLatin1Char(')');
        // Kept in step with names, so list position i selects m_voiceNames[i] in openVoice.
        m_voiceNames << QByteArray(voices[i]->name);
    }
    free_spd_voices(voices);
    return names;
}

bool SpdEngine::openVoice(int index)
{
    if (!m_conn)
        return false;
    // An index outside the list leaves the daemon's current voice unchanged and still reports
    // true.
    if (index >= 0 && index < m_voiceNames.size())
        spd_set_synthesis_voice(C(m_conn), m_voiceNames.at(index).constData());
    return true;
}

void SpdEngine::speak(const QString &text, bool)
{
    if (m_conn)
        spd_say(C(m_conn), SPD_TEXT, text.toUtf8().constData());
}

void SpdEngine::stop()
{
    if (m_conn)
        spd_cancel(C(m_conn));
}

void SpdEngine::setVolume(int percent)
{
    if (m_conn)
        spd_set_volume(C(m_conn), percent);
}

void SpdEngine::setRate(int rate)
{
    if (m_conn)
        spd_set_voice_rate(C(m_conn), rate * 10);
}
