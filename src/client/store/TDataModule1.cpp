/*
 * Owns the client's single named database connection and sends every failure down one path. raise
 * closes the connection on a fatal code, opens the reconnect window when a statement broke outside
 * a transaction, runs the error handler, then throws EDatabaseError or EAbort. While the outage
 * lasts, TimerConnecting retries Open each second. A successful Open re-enables the windows that
 * were disabled and takes the reconnect window down. m_inTransaction decides whether a lost
 * connection brings the reconnect window or only a message, and PrepareConnection adds the version
 * check against the server's Version table.
 */
#include "TDataModule1.h"

#include "DbErrors.h"
#include "TfrProcessReconnect.h"
#include "startup/Session.h"
#include "speech/SpokenMessageDlg.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QProcess>
#include <QUuid>
#include <QWindow>

// Set by RunClient; the destructor clears it when it points at the module being destroyed.
TDataModule1 *DataModule1 = nullptr;

namespace {
// The reconnect window, when shown; its reference is the only record of it.
QPointer<TfrProcessReconnect> frProcessReconnect;

// Strips every character with code 32 or below from both ends, spaces and control characters
// alike; "\t1.2 " gives "1.2".
QString trimControls(const QString &text)
{
    int begin = 0;
    int end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

// The driver reports the native code as text. Text that is not a number reads as 0, which
// IsFatalError treats as non-fatal and the error handler shows as a generic database error.
int nativeCode(const QSqlError &error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok ? code : 0;
}
}

// A unique connection name keeps this module's connection apart from any other in QSqlDatabase's
// registry of named connections.
TDataModule1::TDataModule1(const QString &settingsFile, QObject *parent)
    : QObject(parent),
      QueryQuery(this),
      LoginQuery(this),
      QueryClockServer(this, QStringLiteral("SELECT NOW() as dtsr ")),
      QVerGUID(this),
      AppVersionText(QStringLiteral(NOCTAVEL_FILE_VERSION)),
      UpdaterPath(QCoreApplication::applicationDirPath() + QStringLiteral("/Updater")),
      m_settings(ConnectionSettings::Load(settingsFile)),
      m_connectionName(QStringLiteral("noctavel-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    // The connection is configured here and opened by PrepareConnection.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_connectionName);
    db.setHostName(m_settings.dbHost);
    db.setPort(m_settings.dbPort);
    db.setUserName(m_settings.dbUser);
    db.setPassword(m_settings.dbPassword);
    db.setDatabaseName(m_settings.dbName);
    // Compression is on, and a connect attempt gives up after 15 seconds, which bounds how long
    // each timer retry can hold the UI thread.
    db.setConnectOptions(QStringLiteral("CLIENT_COMPRESS=1;MYSQL_OPT_CONNECT_TIMEOUT=15"));

    TimerConnecting.setInterval(1000);
    // Not started here; the error handler and the connection-lost handler start it.
    connect(&TimerConnecting, &QTimer::timeout, this, [this] { TimerConnectingTimer(); });
}

TDataModule1::~TDataModule1()
{
    TimerConnecting.stop();
    // The reconnect window has no parent, so it is deleted here; QPointer makes this a no-op when
    // none is shown.
    delete frProcessReconnect.data();
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        if (db.isOpen())
            db.close();
    }
    // This must come after the scope above has ended: no QSqlDatabase copy of the connection may
    // remain alive when it is removed.
    QSqlDatabase::removeDatabase(m_connectionName);
    if (DataModule1 == this)
        DataModule1 = nullptr;
}

// Passing false fetches the handle without opening the connection.
QSqlDatabase TDataModule1::Database() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

bool TDataModule1::Connected() const
{
    return Database().isOpen();
}

// Only these codes make raise close the connection; any other code leaves it open.
bool TDataModule1::IsFatalError(int errorCode)
{
    return errorCode == 1053 || errorCode == 2003 || errorCode == 2006 || errorCode == 2013;
}

void TDataModule1::Open()
{
    QSqlDatabase db = Database();
    if (db.isOpen())
        return;
    if (!db.open()) {
        int code = nativeCode(db.lastError());
        // The client library says 2002 when the server refuses a TCP connection on loopback;
        // for the player it is the same "cannot connect" as 2003.
        if (code == 2002)
            code = 2003;
        // raise never returns, so UniConnection1AfterConnect runs only after a successful open.
        raise(code, db.lastError().databaseText(), false);
    }
    // Runs on every successful open, the timer's retries included, and that is where the reconnect
    // window is taken down.
    UniConnection1AfterConnect();
}

void TDataModule1::Close()
{
    // A closed connection ends any server transaction, so the flag is cleared together with it.
    m_inTransaction = false;
    QSqlDatabase db = Database();
    if (db.isOpen())
        db.close();
}

void TDataModule1::raise(int errorCode, const QString &text, bool statementFailed)
{
    const bool fatal = IsFatalError(errorCode);
    if (fatal) {
        // Captured before Close clears m_inTransaction. Only a failed statement outside the
        // wrapper shows the reconnect window; a failed open, or a failure inside a transaction,
        // gets only the message.
        const bool lostOutsideTransaction = statementFailed && !m_inTransaction;
        // The connection is unusable from here on; closing first keeps a reconnect tick that
        // arrives during the messages below from taking it for open.
        Close();
        if (lostOutsideTransaction) {
            TRetryMode mode = TRetryMode::rmRaise;
            UniConnection1ConnectionLost(mode);
        }
    }
    // The handler clears Fail for codes it has fully reported (1062, 2003 and 2013 in its switch),
    // and that turns the throw into a silent EAbort.
    bool Fail = true;
    UniConnection1Error(errorCode, text, Fail);
    if (Fail)
        throw EDatabaseError(errorCode, QStringLiteral("%1").arg(text));
    throw EAbort();
}

// Prefers the server's text and falls back to the driver's text when the server gave none.
void TDataModule1::RaiseStatementError(TQuery *, const QSqlError &error)
{
    raise(nativeCode(error), error.databaseText().isEmpty() ? error.text() : error.databaseText(), true);
}

void TDataModule1::UniConnection1Error(int errorCode, const QString &errorText, bool &Fail)
{
    // Emitted before any dialog, so observers see the code even while a dialog blocks.
    emit errorReported(errorCode);
    const QString attention = QStringLiteral("Внимание! ");
    switch (errorCode) {
    case 1062:
        // The statement text tells an insert into users apart from other writes, so that case gets
        // the already-registered message.
        if (QueryQuery.SQLText().contains(QStringLiteral("INSERT INTO users ")))
            SpokenMessageDlg(nullptr, QStringLiteral("Ошибка сохранения данных.\r\nИгрок с таким адресом электронной почты уже зарегистрирован."), attention, mbOK);
        else
            SpokenMessageDlg(nullptr, QStringLiteral("Ошибка сохранения данных.\r\nТакая запись уже существует!"), attention, mbOK);
        Fail = false;
        break;
    case 2003:
        // While the reconnect window is up, the player already sees the outage, so no further
        // message is shown.
        if (!frProcessReconnect)
            SpokenMessageDlg(nullptr, QStringLiteral("Отсутствует связь с базой данных!"), attention, mbOK);
        Fail = false;
        break;
    case 2013:
        if (!frProcessReconnect) {
            SpokenMessageDlg(nullptr, QStringLiteral("Потеряна связь с Интернет (базой данных)!"), attention, mbOK);
            // Starts the retries even when the loss happened inside a transaction, where no
            // reconnect window appears.
            TimerConnecting.start();
        }
        Fail = false;
        break;
    // Other codes keep Fail set, so raise throws EDatabaseError after this message.
    default:
        SpokenMessageDlg(nullptr, QStringLiteral("Ошибка БД! %1 %2").arg(errorCode).arg(errorText),
                         QStringLiteral("Ошибка! "), mbOK);
        break;
    }
}

void TDataModule1::UniConnection1ConnectionLost(TRetryMode &RetryMode)
{
    emit connectionLost();
    // Started on every call, even when the window is already up; restarting resets the one-second
    // wait.
    TimerConnecting.start();
    if (!frProcessReconnect) {
        QWidget *active = QApplication::activeWindow();
        frProcessReconnect = new TfrProcessReconnect();
        // Every visible, enabled top-level window is disabled and remembered in P, so AfterConnect
        // re-enables exactly those; windows that were already disabled stay that way.
        P.clear();
        const auto windows = QApplication::topLevelWidgets();
        for (QWidget *w : windows) {
            if (w != frProcessReconnect && w->isWindow() && w->isVisible() && w->isEnabled()) {
                w->setEnabled(false);
                P.append(w);
            }
        }
        // Kept in front of the window that was active, without being its child, so that
        // disabling that window does not disable this one.
        if (active && active->windowHandle()) {
            // winId forces the native window to exist, so windowHandle is not null when the
            // transient parent is set.
            frProcessReconnect->winId();
            frProcessReconnect->windowHandle()->setTransientParent(active->windowHandle());
        }
        frProcessReconnect->show();
    }
    // Painted now so that it shows before control returns to the caller.
    frProcessReconnect->repaint();
    RetryMode = TRetryMode::rmRaise;
}

void TDataModule1::UniConnection1AfterConnect()
{
    // There is nothing to undo when no reconnect window is shown, as on the first open.
    if (!frProcessReconnect)
        return;
    // Windows destroyed in the meantime read as null in P and are skipped.
    for (const QPointer<QWidget> &w : std::as_const(P)) {
        if (w)
            w->setEnabled(true);
    }
    P.clear();
    frProcessReconnect->close();
    // close only hides the dialog; it is deleted explicitly because it has no parent.
    delete frProcessReconnect.data();
    frProcessReconnect = nullptr;
}

void TDataModule1::TimerConnectingTimer()
{
    // An attempt whose failure is still being reported must not be overtaken by another.
    if (m_attemptRunning)
        return;
    m_attemptRunning = true;
    // RunGuarded shows a failed attempt's error instead of letting it leave the timer slot. While
    // the window is up, a 2003 or 2013 failure becomes a silent EAbort.
    RunGuarded([this] {
        if (!Connected())
            Open();
    });
    m_attemptRunning = false;
    // Stops only once the connection is open; otherwise the next tick tries again.
    if (Connected())
        TimerConnecting.stop();
}

bool TDataModule1::PrepareConnection()
{
    frProcessReconnect = nullptr;
    try {
        Open();
        AppOutdated = !VerifVerApp();
    } catch (...) {
        return false;
    }
    return true;
}

void TDataModule1::startTransaction()
{
    if (!Connected())
        Open();
    // A break at the start of the wrapper counts as inside it: message, no reconnect window.
    m_inTransaction = true;
    QSqlDatabase db = Database();
    if (!db.transaction())
        raise(nativeCode(db.lastError()), db.lastError().databaseText(), true);
}

void TDataModule1::commit()
{
    QSqlDatabase db = Database();
    if (!db.commit())
        raise(nativeCode(db.lastError()), db.lastError().databaseText(), true);
    // Cleared only after a successful commit. A non-fatal commit failure leaves the flag set, so
    // the rollback in RunInTransaction still runs.
    m_inTransaction = false;
}

void TDataModule1::rollback()
{
    // A closed connection has nothing left to roll back: the server dropped the transaction.
    QSqlDatabase db = Database();
    if (!m_inTransaction || !db.isOpen()) {
        m_inTransaction = false;
        return;
    }
    // Cleared before the rollback, so a failing rollback does not leave the flag set for the next
    // wrapper.
    m_inTransaction = false;
    if (!db.rollback())
        raise(nativeCode(db.lastError()), db.lastError().databaseText(), true);
}

void TDataModule1::RunInTransaction(const std::function<void()> &steps)
{
    try {
        startTransaction();
        steps();
        commit();
    } catch (const std::exception &) {
        rollback();
    }
}

// Each non-ASCII character is hashed as '?', so "é" and "?" give the same hash. The digest comes
// back as 32 lowercase hex digits.
QString TDataModule1::md5(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text)
        bytes.append(c.unicode() < 128 ? char(c.unicode()) : '?');
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

TiaVer TDataModule1::AppVerToIAVer(const QString &StrVer)
{
    auto toInt = [&](const QString &part) {
        bool ok = false;
        const qint32 value = part.toInt(&ok);
        if (!ok)
            throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(part));
        return value;
    };
    TiaVer v{};
    QString s = StrVer;
    for (int i = 3; i >= 1; --i) {
        const int p = s.indexOf(QLatin1Char('.'));
        const QString part = trimControls(p < 0 ? QString() : s.left(p));
        s = trimControls(p < 0 ? s : s.mid(p + 1));
        v[i] = toInt(part);
    }
    v[0] = toInt(s);
    return v;
}

bool TDataModule1::VerifVerApp()
{
    QueryQuery.Close();
    QueryQuery.SetSQL({QStringLiteral("SELECT VerNoctavel"), QStringLiteral("FROM  Version ")});
    QueryQuery.Open();
    const TiaVer program = AppVerToIAVer(AppVersionText);
    // Reads the first row. An empty table reads as empty text, which throws EConvertError.
    const TiaVer server = AppVerToIAVer(trimControls(QueryQuery.FieldAsString(QStringLiteral("VerNoctavel"))));
    // The numbers compare in order, first number first.
    const bool current = std::lexicographical_compare(server.rbegin(), server.rend(),
                                                      program.rbegin(), program.rend())
        || server == program;
    if (current)
        return true;
    // The player is told to update only when the updater cannot be started. Either way the result
    // is false, and RunClient ends with code 0.
    if (!QProcess::startDetached(UpdaterPath, {})) {
        ShowPlainMessage(QStringLiteral("Вы используете устаревшую версию программы (%1.%2.%3.%4). Обновите программу.")
                             .arg(program[3]).arg(program[2]).arg(program[1]).arg(program[0]));
    }
    return false;
}
