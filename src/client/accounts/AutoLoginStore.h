#pragma once
#include <QString>
#include <memory>

class QSettings;

// The per-user automatic sign-in values AutoLogin, sLogin and sPass. Opening creates the store
// when it is missing; the object closes it when destroyed. On Linux the file is kept readable
// by its owner only, since it holds the password digest.
class AutoLoginStore {
public:
    AutoLoginStore();
    ~AutoLoginStore();
    AutoLoginStore(const AutoLoginStore &) = delete;
    AutoLoginStore &operator=(const AutoLoginStore &) = delete;

    bool HasAutoLogin() const;
    // Any non-zero number counts as on; a value that is no number counts as off.
    bool AutoLogin() const;
    bool HasLogin() const;
    QString Login() const;
    bool HasPass() const;
    QString Pass() const;

    // The values are written as a group: on with both strings, or off with both emptied.
    void WriteGroup(bool on, const QString &login, const QString &pass);
    // Switches automatic sign-in off and leaves the strings as they are.
    void WriteAutoLoginOff();

    QString FileName() const;

private:
    void secure();
    std::unique_ptr<QSettings> m_settings;
};
