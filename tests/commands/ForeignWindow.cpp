/*
 * Starts the noctavel_keyecho helper as a separate X program, finds its window by title, gives it
 * the X input focus, then reads what the helper prints to learn which keys reached it. The
 * constructor does all of the setup and sets the ok flag only after each step succeeds; lines()
 * and text() parse the helper's standard output as it accumulates, and the destructor kills the
 * process.
 */
#include "ForeignWindow.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QtTest>

ForeignWindow::ForeignWindow(const QStringList &arguments)
{
    m_process.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/noctavel_keyecho"));
    m_process.setArguments(arguments);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Forces the helper onto the X backend even when the test itself runs offscreen.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    m_process.setProcessEnvironment(env);
    m_process.start();
    if (!m_process.waitForStarted())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(lines().contains(QStringLiteral("ready")), 20000);
    QProcess search;
    search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                                             QStringLiteral("--name"), QStringLiteral("^KeyEcho-%1$").arg(m_process.processId())});
    if (!search.waitForFinished(20000) || search.exitCode() != 0)
        return;
    const QString wid = QString::fromLatin1(search.readAllStandardOutput()).split('\n').first().trimmed();
    // No window manager runs under Xvfb: the focus is set directly.
    m_ok = !wid.isEmpty() && xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), wid});
    // Qt reports the focus arriving by its edit's first key; give it one it will show.
    if (m_ok) {
        m_ok = xdotool({QStringLiteral("key"), QStringLiteral("x")});
        QTRY_COMPARE_WITH_TIMEOUT(text(), QStringLiteral("x"), 10000);
        m_ok = xdotool({QStringLiteral("key"), QStringLiteral("BackSpace")});
        QTRY_COMPARE_WITH_TIMEOUT(text(), QString(), 10000);
    }
}

ForeignWindow::~ForeignWindow()
{
    m_process.kill();
    m_process.waitForFinished();
}

QStringList ForeignWindow::lines()
{
    m_buffer += QString::fromUtf8(m_process.readAllStandardOutput());
    // The whole output is kept, so every call returns all lines from the start.
    QStringList all = m_buffer.split('\n');
    all.removeLast(); // an unfinished line
    return all;
}

QString ForeignWindow::text()
{
    QString t;
    for (const QString &l : lines())
        if (l.startsWith(QStringLiteral("text:")))
            t = l.mid(5);
    return t;
}

bool ForeignWindow::xdotool(const QStringList &arguments)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), arguments);
    return p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
