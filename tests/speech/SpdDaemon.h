/*
 * Lets tests reach a daemon of their own through socketPath() and read its log through log().
 * start() must be called before either is useful. It writes a minimal configuration, launches the
 * daemon pointed at it and polls until the socket file appears. The destructor calls stop(), so a
 * test that fails or skips after start still ends the daemon.
 */
#pragma once
// A private speech-dispatcher for tests and benchmarks: its own configuration, runtime
// folder, socket and logs in a temporary folder; stopped by its process group id, with
// SIGKILL after a short grace period (without a sound device it may ignore SIGTERM).
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

class SpdDaemon
{
public:
    ~SpdDaemon() { stop(); }

    // False with a reason when no daemon can run here.
    bool start(QString *why)
    {
        // The executable is looked up on PATH and the module in a fixed system folder; if either
        // is missing, start fails with a reason and the caller can skip.
        const QString program = QStandardPaths::findExecutable(QStringLiteral("speech-dispatcher"));
        const QString modules = QStringLiteral("/usr/lib/speech-dispatcher-modules");
        if (program.isEmpty() || !QFileInfo::exists(modules + QStringLiteral("/sd_espeak-ng"))) {
            *why = QStringLiteral("speech-dispatcher or its espeak-ng module is not installed");
            return false;
        }
        // Every failure path writes *why, so why must point to a string.
        if (!m_dir.isValid()) {
            *why = QStringLiteral("no temporary folder");
            return false;
        }
        QDir d(m_dir.path());
        d.mkpath(QStringLiteral("run"));
        d.mkpath(QStringLiteral("conf/modules"));
        d.mkpath(QStringLiteral("log"));
        // The module's configuration is copied into the private conf folder next to speechd.conf,
        // which names it in its AddModule line.
        QFile::copy(QStringLiteral("/etc/speech-dispatcher/modules/espeak-ng.conf"),
                    d.filePath(QStringLiteral("conf/modules/espeak-ng.conf")));
        QFile conf(d.filePath(QStringLiteral("conf/speechd.conf")));
        if (!conf.open(QIODevice::WriteOnly)) {
            *why = QStringLiteral("cannot write the configuration");
            return false;
        }
        // Log level 5 here and on the command line; tests search the resulting log for the texts
        // and commands the daemon received.
        conf.write("LogLevel 5\n"
                   "DefaultVolume 100\n"
                   "AddModule \"espeak-ng\" \"sd_espeak-ng\" \"espeak-ng.conf\"\n"
                   "DefaultModule espeak-ng\n"
                   "DefaultLanguage \"ru\"\n");
        conf.close();

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Points the daemon's runtime folder into the temporary folder and drops any address
        // inherited from the caller's environment.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), d.filePath(QStringLiteral("run")));
        env.remove(QStringLiteral("SPEECHD_ADDRESS"));
        m_proc.setProcessEnvironment(env);
        // A process group of its own, so its output modules go with it.
        m_proc.setChildProcessModifier([] { ::setpgid(0, 0); });
        m_proc.setProcessChannelMode(QProcess::MergedChannels);
        m_proc.setStandardOutputFile(d.filePath(QStringLiteral("log/stdout.txt")));
        // Logs, configuration, socket and pid file all go under the temporary folder; only the
        // modules come from the system folder checked above.
        m_proc.start(program, {QStringLiteral("-s"), QStringLiteral("-t"), QStringLiteral("0"),
                               QStringLiteral("-l"), QStringLiteral("5"),
                               QStringLiteral("-L"), d.filePath(QStringLiteral("log")),
                               QStringLiteral("-C"), d.filePath(QStringLiteral("conf")),
                               QStringLiteral("-m"), modules,
                               QStringLiteral("-c"), QStringLiteral("unix_socket"),
                               QStringLiteral("-S"), socketPath(),
                               QStringLiteral("-P"), d.filePath(QStringLiteral("run/pid"))});
        // This only waits for the process to launch; the socket may appear later, hence the poll
        // below.
        if (!m_proc.waitForStarted(5000)) {
            *why = QStringLiteral("speech-dispatcher did not start: ") + m_proc.errorString();
            return false;
        }
        // Polls every 20 ms for up to 10 s. A daemon that exits in the meantime ends the wait at
        // once, and stop() ends whatever is left of its group.
        QDeadlineTimer deadline(10000);
        while (!QFileInfo::exists(socketPath())) {
            if (deadline.hasExpired() || m_proc.state() != QProcess::Running) {
                *why = QStringLiteral("speech-dispatcher did not open its socket");
                stop();
                return false;
            }
            QThread::msleep(20);
        }
        return true;
    }

    void stop()
    {
        // Returns at once when the daemon was never started or has already finished, so an
        // explicit stop followed by the destructor's is harmless.
        if (m_proc.state() == QProcess::NotRunning)
            return;
        // A negative pid sends the signal to the whole process group set up by setpgid in the
        // child.
        const pid_t pid = pid_t(m_proc.processId());
        ::kill(-pid, SIGTERM);
        // One second for SIGTERM, then SIGKILL and up to three seconds more for the process to be
        // reaped.
        if (!m_proc.waitForFinished(1000)) {
            ::kill(-pid, SIGKILL);
            m_proc.waitForFinished(3000);
        } else {
            ::kill(-pid, SIGKILL); // output modules left behind
        }
    }

    QString socketPath() const { return m_dir.filePath(QStringLiteral("run/sock")); }
    QString log() const
    {
        QFile f(m_dir.filePath(QStringLiteral("log/speech-dispatcher.log")));
        // Returns an empty string while the log file does not exist yet, so callers polling it
        // simply see no match.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private:
    // Members are destroyed after the destructor body, so stop() has already ended the daemon
    // before this folder is removed.
    QTemporaryDir m_dir;
    QProcess m_proc;
};
