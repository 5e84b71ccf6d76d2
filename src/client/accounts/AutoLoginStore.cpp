#include "accounts/AutoLoginStore.h"

#include "startup/Session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace {
const QString keyAutoLogin = QStringLiteral("AutoLogin");
const QString keyLogin = QStringLiteral("sLogin");
const QString keyPass = QStringLiteral("sPass");
}

AutoLoginStore::AutoLoginStore()
{
#ifdef Q_OS_WIN
    m_settings = std::make_unique<QSettings>(QStringLiteral("HKEY_CURRENT_USER\\Software\\") + SettingsKeyPath,
                                             QSettings::NativeFormat);
#else
    m_settings = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, SettingsKeyPath);
#endif
    secure();
}

AutoLoginStore::~AutoLoginStore()
{
    m_settings->sync();
    secure();
}

void AutoLoginStore::secure()
{
#ifndef Q_OS_WIN
    // Created empty and owner-only before anything is written, so the digest is never
    // readable by others; later writes replace the file but keep its permissions.
    const QString path = m_settings->fileName();
    QFile file(path);
    if (!file.exists()) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (file.open(QIODevice::WriteOnly))
            file.close();
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
#endif
}

bool AutoLoginStore::HasAutoLogin() const { return m_settings->contains(keyAutoLogin); }

// The value is read as a number: a stored 1 gives true, 0 gives false, and a missing key or a text
// such as "yes" fails toLongLong and gives false.
bool AutoLoginStore::AutoLogin() const
{
    bool ok = false;
    const qlonglong v = m_settings->value(keyAutoLogin).toLongLong(&ok);
    return ok && v != 0;
}

bool AutoLoginStore::HasLogin() const { return m_settings->contains(keyLogin); }
QString AutoLoginStore::Login() const { return m_settings->value(keyLogin).toString(); }
bool AutoLoginStore::HasPass() const { return m_settings->contains(keyPass); }
QString AutoLoginStore::Pass() const { return m_settings->value(keyPass).toString(); }

void AutoLoginStore::WriteGroup(bool on, const QString &login, const QString &pass)
{
    // Switching off empties both strings, so a stored login and password never outlive automatic
    // sign-in; the sync comes before secure() so the permissions apply to the file as written.
    m_settings->setValue(keyAutoLogin, on ? 1 : 0);
    m_settings->setValue(keyLogin, on ? login : QString());
    m_settings->setValue(keyPass, on ? pass : QString());
    m_settings->sync();
    secure();
}

void AutoLoginStore::WriteAutoLoginOff()
{
    // Only the flag changes, so Login() and Pass() still return the earlier values afterwards.
    m_settings->setValue(keyAutoLogin, 0);
    m_settings->sync();
    secure();
}

QString AutoLoginStore::FileName() const { return m_settings->fileName(); }
