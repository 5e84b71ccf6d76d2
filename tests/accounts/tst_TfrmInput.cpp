/*
 * Tests the sign-in form and the startup sign-in step against a test database and the local
 * auto-login store. Most tests fill the form or the store, trigger OK, fLoginQuery, ShowLogin or
 * SignIn, and then check the session globals, the users and Nvx_users rows and the store file. A
 * refused sign-in must leave all of these as they were. Time-sensitive cases freeze NOW() on the
 * client's connection and place users.dt relative to it, and rowState condenses a user's sign-in
 * state into one string for before-and-after comparisons.
 */
#include "AccountsTestSupport.h"
#include "DialogWatcher.h"
#include "accounts/TLabeledEdit.h"
#include "accounts/TfrmInput.h"
#include "speech/RecordingEngine.h"
#include "speech/SpokenMessageDlg.h"
#include "startup/StartupParts.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>

namespace {
const QString kCaption = QStringLiteral("Сообщение. ");

// Freezes NOW() on the client's own connection, so a time set relative to it stays exact.
void freezeServerClock(TDataModule1 &dm)
{
    // Without this, a second that ticks between setting dt and signing in could turn a -14 case
    // into -15 and flip the expected result.
    dm.QueryQuery.SetSQL({QStringLiteral("SET @@timestamp = UNIX_TIMESTAMP(NOW())")});
    dm.QueryQuery.Execute();
}

void setLastSignIn(TDataModule1 &dm, qint64 id, int secondsFromNow)
{
    // Positive seconds put dt in the future, as if the server's clock were behind the stored time.
    dm.QueryQuery.SetSQL({QStringLiteral("UPDATE users SET dt = NOW() + INTERVAL :s SECOND WHERE ID = :id")});
    dm.QueryQuery.BindInteger(QStringLiteral("s"), secondsFromNow);
    dm.QueryQuery.BindLargeInt(QStringLiteral("id"), id);
    dm.QueryQuery.Execute();
}

QString rowState(ServerFixture &f, qint64 id)
{
    // Yields 'users.dt|Nvx_users.dt|Session', with '-' for each NULL, so '-|-|-' means no recorded
    // sign-in and no session row.
    return f.value(QStringLiteral("SELECT CONCAT_WS('|', IFNULL(u.dt,'-'), IFNULL(n.dt,'-'), IFNULL(n.`Session`,'-')) "
                                  "FROM users u LEFT JOIN Nvx_users n ON n.UserID = u.ID WHERE u.ID = ?"),
                   {id})
        .toString();
}
}

class TestTfrmInput : public QObject {
    Q_OBJECT
private slots:
    void init();
    void validEmail_data();
    void validEmail();
    void signInButton_data();
    void signInButton();
    void fifteenSecondRule_data();
    void fifteenSecondRule();
    void secondSignInReplacesSession();
    void automaticSignIn_data();
    void automaticSignIn();
    void automaticSignInOffTouchesNoServer();
    void signInStepShowsWindowWhenStale();
    void speech();
};

void TestTfrmInput::init()
{
    resetSession();
    clearStore();
}

void TestTfrmInput::validEmail_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<bool>("valid");
    // The rows pin these rules. The domain needs at least two labels, each starting with a letter
    // and not ending with a hyphen. The local part may have no leading, trailing or doubled dot
    // outside quotes. The letter é is accepted but Cyrillic is not, and a carriage return is
    // refused even inside quotes.
    QTest::newRow("plain") << "user@example.ru" << true;
    QTest::newRow("single-label domain") << "user@localhost" << false;
    QTest::newRow("label starts with digit") << "user@1mail.ru" << false;
    QTest::newRow("label ends with hyphen") << "user@mail-.ru" << false;
    QTest::newRow("hyphens inside label") << "user@ma--il.ru" << true;
    QTest::newRow("digits after first letter") << "user@m4il2.ru" << true;
    QTest::newRow("dot at start of local part") << ".user@mail.ru" << false;
    QTest::newRow("dot at end of local part") << "user.@mail.ru" << false;
    QTest::newRow("two dots in local part") << "us..er@mail.ru" << false;
    QTest::newRow("dotted local part") << "first.last@mail.ru" << true;
    QTest::newRow("quoted local part with blank") << "\"first last\"@mail.ru" << true;
    QTest::newRow("quoted with escaped quote") << "\"a\\\"b\"@mail.ru" << true;
    QTest::newRow("quoted then dot") << "\"a b\".c@mail.ru" << true;
    QTest::newRow("trailing dot") << "user@mail.ru." << false;
    QTest::newRow("Latin-1 e acute") << QString::fromUtf16(u"caf\u00e9@mail.ru") << true;
    QTest::newRow("Cyrillic in local part") << QStringLiteral("юзер@mail.ru") << false;
    QTest::newRow("Cyrillic in domain") << QStringLiteral("user@почта.ru") << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("no at sign") << "user.mail.ru" << false;
    QTest::newRow("two at signs") << "a@b@mail.ru" << false;
    QTest::newRow("blank in local part") << "us er@mail.ru" << false;
    QTest::newRow("atom signs") << "a+b_c=d?e'f@mail.ru" << true;
    QTest::newRow("carriage return in quotes") << "\"a\rb\"@mail.ru" << false;
}

void TestTfrmInput::validEmail()
{
    QFETCH(QString, email);
    QFETCH(bool, valid);
    QCOMPARE(TfrmInput::ValidEmail(email), valid);
}

void TestTfrmInput::signInButton_data()
{
    QTest::addColumn<QString>("account");   // stored address
    QTest::addColumn<QString>("password");  // stored password
    QTest::addColumn<QString>("typedLogin");
    QTest::addColumn<QString>("typedPass");
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("message");   // empty: signed in
    QTest::addColumn<QString>("caption");

    const QString acc = QStringLiteral("user@example.ru");
    // Blanks and case in the typed login are ignored, and SessionLogin takes the stored spelling.
    QTest::newRow("blanks and capitals, saved") << acc << "secret" << "  User@Example.RU \t" << "secret" << true << QString() << QString();
    QTest::newRow("not saved") << acc << "secret" << acc << "secret" << false << QString() << QString();
    // Passwords are hashed as typed, blanks included, so the trimmed form fails.
    QTest::newRow("password with blanks as typed") << acc << " secret " << acc << " secret " << false << QString() << QString();
    QTest::newRow("password trimmed is wrong") << acc << " secret " << acc << "secret" << false
        << QStringLiteral("Адрес электронной почты или пароль указаны неверно!") << kCaption;
    QTest::newRow("blank password") << acc << "secret" << acc << "   " << false
        << QStringLiteral("Введите данные аккаунта для входа в программу!") << kCaption;
    QTest::newRow("blank login") << acc << "secret" << " " << "secret" << false
        << QStringLiteral("Введите данные аккаунта для входа в программу!") << kCaption;
    QTest::newRow("invalid address") << acc << "secret" << "user@example" << "secret" << false
        << QStringLiteral("Адрес электронной почты указан неверно! ") << QStringLiteral("Сообщение.");
    QTest::newRow("wrong password") << acc << "secret" << acc << "Secret" << true
        << QStringLiteral("Адрес электронной почты или пароль указаны неверно!") << kCaption;
    QTest::newRow("password that looks like SQL") << acc << "secret" << acc << "' OR '1'='1" << true
        << QStringLiteral("Адрес электронной почты или пароль указаны неверно!") << kCaption;
    // Quotes and dashes are matched as literal text, and the different case of OR still matches
    // because login matching ignores case.
    QTest::newRow("address that looks like SQL, as literal")
        << "\"x' or 1=1 -- \"@ab.ru" << "secret" << "\"x' OR 1=1 -- \"@ab.ru" << "secret" << false << QString() << QString();
    QTest::newRow("SQL-like address of nobody") << acc << "secret" << "\"' OR ''='\"@ab.ru" << "secret" << false
        << QStringLiteral("Адрес электронной почты или пароль указаны неверно!") << kCaption;
}

void TestTfrmInput::signInButton()
{
    QFETCH(QString, account);
    QFETCH(QString, password);
    QFETCH(QString, typedLogin);
    QFETCH(QString, typedPass);
    QFETCH(bool, save);
    QFETCH(QString, message);
    QFETCH(QString, caption);

    ServerFixture f;
    QVERIFY2(f.db.ok(), qPrintable(f.db.errorText()));
    const qint64 id = f.addUser(account, password);
    writeStore(QStringLiteral("0"), QString(), QString());
    const StoreValues storeBefore = readStore();

    TfrmInput frm;
    frm.show();
    frm.ledLogin->setText(typedLogin);
    frm.ledPass->setText(typedPass);
    frm.chLoginSave->setChecked(save);
    DialogWatcher watcher;
    frm.btOK->click();

    // A refused sign-in changes nothing: the fields, both rows, the store and the session GUID
    // stay as they were.
    if (!message.isEmpty()) {
        QCOMPARE(watcher.seen.size(), 1);
        QCOMPARE(watcher.seen.first().text, message);
        QCOMPARE(watcher.seen.first().title, caption);
        QVERIFY(frm.isVisible());
        QCOMPARE(frm.ledLogin->text(), typedLogin);
        QCOMPARE(frm.ledPass->text(), typedPass);
        QCOMPARE(rowState(f, id), QStringLiteral("-|-|-"));
        QVERIFY(readStore() == storeBefore);
        QVERIFY(SessionGUID.isEmpty());
        return;
    }
    QVERIFY(watcher.seen.isEmpty());
    QCOMPARE(frm.result(), int(mrOk));
    QVERIFY(!frm.isVisible());
    QCOMPARE(SessionUserID, id);
    QCOMPARE(SessionLogin, account);
    // The session keeps the md5 of the password as typed.
    QCOMPARE(SessionPasswordHash, TDataModule1::md5(typedPass));
    QCOMPARE(f.value(QStringLiteral("SELECT `Session` FROM Nvx_users WHERE UserID = ?"), {id}).toString(), SessionGUID);
    QVERIFY(!f.value(QStringLiteral("SELECT dt FROM users WHERE ID = ?"), {id}).isNull());
    const StoreValues stored = readStore();
    // The save box stores '1' with the login and the digest, or '0' with both empty.
    QCOMPARE(stored.autoLogin, save ? QStringLiteral("1") : QStringLiteral("0"));
    QCOMPARE(stored.login, save ? account : QString());
    QCOMPARE(stored.pass, save ? TDataModule1::md5(typedPass) : QString());
    QCOMPARE(QFileInfo(storeFileName()).permissions() & 0x0777 & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
             QFileDevice::Permissions());
    // Group and others get no read access to the store file.
    QCOMPARE(QFileInfo(storeFileName()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
             QFileDevice::Permissions());
}

void TestTfrmInput::fifteenSecondRule_data()
{
    // dtFromNow places users.dt relative to the frozen NOW(). A difference under 15 s in either
    // direction returns 2 and keeps the old session; 15 s or more returns 1 and starts a new one.
    // For example, -14 gives 2 and -15 gives 1.
    QTest::addColumn<int>("dtFromNow");
    QTest::addColumn<int>("result");
    QTest::newRow("14 s after") << -14 << 2;
    QTest::newRow("15 s after") << -15 << 1;
    QTest::newRow("same second") << 0 << 2;
    QTest::newRow("server 14 s earlier than dt") << 14 << 2;
    QTest::newRow("server 15 s earlier than dt") << 15 << 1;
    QTest::newRow("a day after") << -86400 << 1;
}

void TestTfrmInput::fifteenSecondRule()
{
    QFETCH(int, dtFromNow);
    QFETCH(int, result);
    ServerFixture f;
    QVERIFY2(f.db.ok(), qPrintable(f.db.errorText()));
    const qint64 id = f.addUser(QStringLiteral("a@b.ru"), QStringLiteral("pw"));
    // Fixed old values that a new sign-in must overwrite, so rowState shows whether anything was
    // written.
    f.db.exec(QStringLiteral("INSERT INTO Nvx_users (UserID, dt, `Session`) VALUES (%1, '2020-01-01 10:00:00', '{OLD}')").arg(id));
    freezeServerClock(*f.dm);
    setLastSignIn(*f.dm, id, dtFromNow);
    const QString before = rowState(f, id);
    // A preset GUID shows whether result 2 leaves SessionGUID untouched.
    SessionGUID = QStringLiteral("{PREVIOUS}");

    TfrmInput frm;
    QCOMPARE(frm.fLoginQuery(QStringLiteral("A@B.RU"), TDataModule1::md5(QStringLiteral("pw"))), result);
    // The user ID, the login and ServerNow are set in both outcomes.
    QCOMPARE(SessionUserID, id);
    QCOMPARE(SessionLogin, QStringLiteral("a@b.ru"));
    QVERIFY(ServerNow.isValid());
    if (result == 2) {
        QCOMPARE(rowState(f, id), before);
        QCOMPARE(SessionGUID, QStringLiteral("{PREVIOUS}"));
    } else {
        QVERIFY(rowState(f, id) != before);
        QCOMPARE(f.value(QStringLiteral("SELECT `Session` FROM Nvx_users WHERE UserID = ?"), {id}).toString(), SessionGUID);
        // users.dt is the server's time of this sign-in.
        const QDateTime dt = f.value(QStringLiteral("SELECT dt FROM users WHERE ID = ?"), {id}).toDateTime();
        QCOMPARE(dt.date(), ServerNow.date());
        QCOMPARE(dt.time(), ServerNow.time());
    }
}

void TestTfrmInput::secondSignInReplacesSession()
{
    ServerFixture f;
    QVERIFY2(f.db.ok(), qPrintable(f.db.errorText()));
    // A last sign-in an hour ago is well past 15 seconds, so this sign-in replaces the session.
    const qint64 id = f.addUser(QStringLiteral("a@b.ru"), QStringLiteral("pw"), QStringLiteral("NOW() - INTERVAL 1 HOUR"));
    f.db.exec(QStringLiteral("INSERT INTO Nvx_users (UserID, dt, `Session`, Time_lvl1, Time_lvl1_end, GameStatus) "
                             "VALUES (%1, '2020-01-01 10:00:00', '{OLD}', '2020-01-01 10:00:05', '2020-01-01 10:20:00', 2)").arg(id));
    const auto rounds = [&] {
        return f.value(QStringLiteral("SELECT CONCAT_WS('|', Time_lvl1, Time_lvl1_end, Time_lvl2, GameStatus) FROM Nvx_users WHERE UserID = ?"), {id}).toString();
    };
    const QString roundsBefore = rounds();

    TfrmInput frm;
    QCOMPARE(frm.fLoginQuery(QStringLiteral("a@b.ru"), TDataModule1::md5(QStringLiteral("pw"))), 1);
    // The new GUID is upper-case hex in braces, in the 8-4-4-4-12 layout.
    QVERIFY(QRegularExpression(QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$")).match(SessionGUID).hasMatch());
    QCOMPARE(f.value(QStringLiteral("SELECT `Session` FROM Nvx_users WHERE UserID = ?"), {id}).toString(), SessionGUID);
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM Nvx_users")).toInt(), 1);
    // Replacing the session leaves the row's round times and game status untouched.
    QCOMPARE(rounds(), roundsBefore);
    // The session query is prepared and finds this session's row.
    QVERIFY(f.dm->QVerGUID.Active());
    QCOMPARE(f.dm->QVerGUID.RecordCount(), 1);
    // Closing and reopening must find the same row again.
    f.dm->QVerGUID.Close();
    f.dm->QVerGUID.Open();
    QCOMPARE(f.dm->QVerGUID.RecordCount(), 1);
}

void TestTfrmInput::automaticSignIn_data()
{
    // Any non-zero number turns automatic sign-in on. A digest that no longer matches the account
    // shows the window and sets autoLogin to '0'. Text that is no number counts as off and is left
    // as it is.
    QTest::addColumn<QString>("autoLogin");
    QTest::addColumn<QString>("storedPass");
    QTest::addColumn<bool>("showWindow");
    QTest::addColumn<QString>("autoLoginAfter");
    QTest::newRow("on, current digest") << "1" << "pw" << false << "1";
    QTest::newRow("on as any non-zero") << "7" << "pw" << false << "7";
    QTest::newRow("stale: password changed") << "1" << "old-pw" << true << "0";
    QTest::newRow("off") << "0" << "pw" << true << "0";
    QTest::newRow("not a number") << "yes" << "pw" << true << "yes";
}

void TestTfrmInput::automaticSignIn()
{
    QFETCH(QString, autoLogin);
    QFETCH(QString, storedPass);
    QFETCH(bool, showWindow);
    QFETCH(QString, autoLoginAfter);
    ServerFixture f;
    QVERIFY2(f.db.ok(), qPrintable(f.db.errorText()));
    const qint64 id = f.addUser(QStringLiteral("a@b.ru"), QStringLiteral("pw"));
    writeStore(autoLogin, QStringLiteral("a@b.ru"), TDataModule1::md5(storedPass));

    DialogWatcher watcher;
    TfrmInput frm;
    // ShowLogin returns true when the window must be shown, and false when the stored values
    // signed in.
    QCOMPARE(frm.ShowLogin(), showWindow);
    QVERIFY(watcher.seen.isEmpty());
    const StoreValues after = readStore();
    QCOMPARE(after.autoLogin, autoLoginAfter);
    // The strings stay as they were, also when sign-in switched itself off.
    QCOMPARE(after.login, QStringLiteral("a@b.ru"));
    QCOMPARE(after.pass, TDataModule1::md5(storedPass));
    if (!showWindow) {
        QCOMPARE(SessionUserID, id);
        QCOMPARE(SessionPasswordHash, TDataModule1::md5(QStringLiteral("pw")));
        QCOMPARE(f.value(QStringLiteral("SELECT `Session` FROM Nvx_users WHERE UserID = ?"), {id}).toString(), SessionGUID);
    } else {
        QVERIFY(SessionGUID.isEmpty());
        QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM Nvx_users")).toInt(), 0);
    }
}

void TestTfrmInput::automaticSignInOffTouchesNoServer()
{
    // The database settings point at a port where nothing listens: any access would fail loudly.
    ServerFixture f(TestDatabase::closedPort());
    QVERIFY2(f.db.ok(), qPrintable(f.db.errorText()));
    QSignalSpy errors(f.dm.get(), &TDataModule1::errorReported);
    DialogWatcher watcher;
    TfrmInput frm;
    // With the store cleared by init(), ShowLogin asks for the window without touching the
    // database.
    QVERIFY(frm.ShowLogin());
    QCOMPARE(errors.count(), 0);
    QVERIFY(watcher.seen.isEmpty());
    QVERIFY(!readStore().hasAutoLogin);
}

void TestTfrmInput::signInStepShowsWindowWhenStale()
{
    ServerFixture f;
    QVERIFY2(f.db.ok(), qPrintable(f.db.errorText()));
    f.addUser(QStringLiteral("a@b.ru"), QStringLiteral("new-pw"));
    writeStore(QStringLiteral("1"), QStringLiteral("a@b.ru"), TDataModule1::md5(QStringLiteral("old-pw")));

    {
    // The login window appears; the player signs in with the new password and saves it.
    DialogWatcher watcher([](QWidget *dialog, const SeenDialog &) {
        // Only the sign-in form is filled in; any other dialog is closed with Return.
        if (auto *frm = qobject_cast<TfrmInput *>(dialog)) {
            frm->ledLogin->setText(QStringLiteral("a@b.ru"));
            frm->ledPass->setText(QStringLiteral("new-pw"));
            frm->chLoginSave->setChecked(true);
            // Later, so the watcher is free to answer a message the click may open.
            QTimer::singleShot(0, frm, [frm] { frm->btOK->click(); });
        } else {
            QTest::keyClick(dialog, Qt::Key_Return);
        }
    });
    // The stale digest makes SignIn show the form once, and signing in with the save box checked
    // stores the new digest.
    QVERIFY(SignIn());
    QCOMPARE(watcher.seen.size(), 1);
    QCOMPARE(watcher.seen.first().title, ApplicationTitle + QStringLiteral(" - Авторизация"));
    const StoreValues stored = readStore();
    QCOMPARE(stored.autoLogin, QStringLiteral("1"));
    QCOMPARE(stored.pass, TDataModule1::md5(QStringLiteral("new-pw")));
    }

    // Closing the window gives up.
    resetSession();
    writeStore(QStringLiteral("0"), QString(), QString());
    DialogWatcher closer([](QWidget *dialog, const SeenDialog &) {
        if (auto *frm = qobject_cast<TfrmInput *>(dialog))
            QTimer::singleShot(0, frm, [frm] { frm->btCancel->click(); });
    });
    // Cancel makes SignIn return false.
    QVERIFY(!SignIn());
    QCOMPARE(closer.seen.size(), 1);
}

void TestTfrmInput::speech()
{
    ServerFixture f;
    QVERIFY2(f.db.ok(), qPrintable(f.db.errorText()));
    RecordingSpeech speech;
    TfrmInput frm;
    frm.ledLogin->setText(QStringLiteral("ab"));
    frm.show();
    QVERIFY(QTest::qWaitForWindowActive(&frm));
    // On show, the window title, the focused login editor and its text are spoken.
    QCOMPARE(speech.spoken(),
             (QStringList{QStringLiteral("Авторизация"), QStringLiteral("Редактор E-mail"), QStringLiteral("ab")}));

    speech.clear();
    QTest::keyClick(frm.ledLogin->Edit(), Qt::Key_A);
    QTest::keyClick(frm.ledLogin->Edit(), Qt::Key_1);
    QTest::keyClick(frm.ledLogin->Edit(), Qt::Key_Backspace);
    // Delete types no character, though X11 gives its event the DEL character as text:
    // nothing is spoken, nothing is interrupted.
    QTest::sendKeyEvent(QTest::Press, frm.ledLogin->Edit(), Qt::Key_Delete, QString(QChar(0x7f)), Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Release, frm.ledLogin->Edit(), Qt::Key_Delete, QString(QChar(0x7f)), Qt::NoModifier);
    // Each printable key stops speech and speaks its character, a letter by its spoken name;
    // Backspace and Delete add nothing to the trace.
    QCOMPARE(speech.trace(), (QStringList{QStringLiteral("stop"), QStringLiteral("speak! А "),
                                          QStringLiteral("stop"), QStringLiteral("speak! 1")}));

    speech.clear();
    frm.ledPass->setText(QStringLiteral("hidden"));
    // The password is shown as asterisks, whatever the style's own mask character.
    QCOMPARE(frm.ledPass->Edit()->displayText(), QStringLiteral("******"));
    frm.ledPass->setFocus();
    QTest::keyClick(frm.ledPass->Edit(), Qt::Key_B);
    // Typing in the password field speaks only the editor's label, spoken on focus, and never the
    // character.
    QCOMPARE(speech.trace(), (QStringList{QStringLiteral("stop"), QStringLiteral("speak! Редактор Пароль")}));

    speech.clear();
    frm.btRegistr->setFocus();
    // A button announces its label when it gets the focus.
    QCOMPARE(speech.trace(), (QStringList{QStringLiteral("stop"), QStringLiteral("speak! Кнопка Регистрация")}));

    // The check box has no announcement of its own.
    speech.clear();
    frm.chLoginSave->setFocus();
    QVERIFY(speech.spoken().isEmpty());
}

NOCTAVEL_ACCOUNTS_TEST_MAIN(TestTfrmInput)
#include "tst_TfrmInput.moc"
