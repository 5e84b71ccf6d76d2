#pragma once
#include <QObject>
#include <QString>

#include <memory>

// Keys that act whichever program is in front. Each registration carries an identifier that
// comes back with the key press.
class HotKeySource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // False when the combination is taken by another program; that key then does nothing.
    virtual bool RegisterHotKey(int id, Qt::KeyboardModifiers modifiers, int key) = 0;
    virtual void UnregisterHotKey(int id) = 0;
    virtual bool IsRegistered(int id) const = 0;
    // True when the keys also act while other programs are in front.
    virtual bool SystemWide() const = 0;

signals:
    void WMHotKey(int id);
};

// Said once per run when the keys can act only inside the program's windows.
inline const QString HotKeysLocalNotice =
    QStringLiteral("Горячие клавиши работают только в окнах программы.");

// X11 key grabs on the root window when the application runs on X11; otherwise keys caught
// inside the application's own windows (then HotKeysLocalNotice is spoken, once per run).
std::unique_ptr<HotKeySource> CreateHotKeySource(QObject *parent = nullptr);
// The two implementations, for tests that need a particular one. The X11 one returns null
// when the application is not on X11.
std::unique_ptr<HotKeySource> CreateX11HotKeySource(QObject *parent = nullptr);
std::unique_ptr<HotKeySource> CreateApplicationHotKeySource(QObject *parent = nullptr);
