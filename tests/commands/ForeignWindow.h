#pragma once
#include <QProcess>
#include <QString>
#include <QStringList>

// A window of another X program (KeyEcho) with the input focus, and what reached it.
class ForeignWindow
{
public:
    explicit ForeignWindow(const QStringList &arguments = {});
    ~ForeignWindow();

    // Started, mapped and holding the X input focus.
    bool ok() const { return m_ok; }
    // The edit's text as last reported.
    QString text();
    // Every line reported so far.
    QStringList lines();

    // xdotool with the given arguments; true when it succeeded.
    static bool xdotool(const QStringList &arguments);

private:
    QProcess m_process;
    QString m_buffer;
    bool m_ok = false;
};
