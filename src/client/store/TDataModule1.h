#pragma once
#include "ConnectionSettings.h"
#include "TQuery.h"

#include <QObject>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QTimer>
#include <QVector>
#include <array>
#include <functional>

class QWidget;
class TfrProcessReconnect;

// One version: element 3 holds the first (leftmost) number, element 0 the last.
using TiaVer = std::array<qint32, 4>;

enum class TRetryMode { rmRaise, rmReconnect, rmReconnectExecute };

// The server store: the one connection, its statement objects, error reporting, reconnect,
// the transaction wrapper and the version check.
class TDataModule1 : public QObject {
    Q_OBJECT
public:
    // Reads the connection settings (EConfigError when missing); does not connect.
    explicit TDataModule1(const QString &settingsFile = ConnectionSettings::DefaultFileName(),
                          QObject *parent = nullptr);
    ~TDataModule1() override;

    TQuery QueryQuery;
    TQuery LoginQuery;
    TQuery QueryClockServer;
    TQuery QVerGUID;
    QTimer TimerConnecting;
    // Windows disabled while the reconnect window is shown.
    QVector<QPointer<QWidget>> P;

    // The program's own version text and the updater it starts; fixed by the build.
    QString AppVersionText;
    QString UpdaterPath;

    const ConnectionSettings &Settings() const { return m_settings; }
    QSqlDatabase Database() const;
    bool Connected() const;
    bool InTransaction() const { return m_inTransaction; }

    bool PrepareConnection();
    bool VerifVerApp();
    static TiaVer AppVerToIAVer(const QString &StrVer);
    static QString md5(const QString &text);

    // Opens the connection; failures go through the error event and are thrown.
    void Open();
    void Close();

    // Every write: start a transaction, run the steps (statements prepared in QueryQuery), commit.
    // A failure rolls back and is swallowed: it was reported by the error event already.
    void RunInTransaction(const std::function<void()> &steps);

    // Handlers of the connection's events.
    void UniConnection1Error(int errorCode, const QString &errorText, bool &Fail);
    void UniConnection1ConnectionLost(TRetryMode &RetryMode);
    void UniConnection1AfterConnect();
    void TimerConnectingTimer();

    // Used by the statement objects.
    [[noreturn]] void RaiseStatementError(TQuery *query, const QSqlError &error);

    static bool IsFatalError(int errorCode);

signals:
    // Observers for tests and diagnostics; the handlers above do the work.
    void connectionLost();
    void errorReported(int errorCode);

private:
    [[noreturn]] void raise(int errorCode, const QString &text, bool statementFailed);
    void startTransaction();
    void commit();
    void rollback();

    ConnectionSettings m_settings;
    QString m_connectionName;
    bool m_inTransaction = false;
    bool m_attemptRunning = false;
};

// The process-wide data module, owned by the application.
extern TDataModule1 *DataModule1;
