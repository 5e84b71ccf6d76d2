/*
 * Drives the registration window against a test database server, checking what each click on OK or
 * Cancel leaves in the users table and on screen. Each test builds its own ServerFixture, fills
 * the window's labeled edits, then checks the message boxes that a DialogWatcher, created before
 * the click, recorded. The save cases are table-driven: an empty expected message means the record
 * must be stored, otherwise that exact message and title must appear and nothing is written.
 * Further cases cover an address already taken in another letter case, cancelling without any
 * server access, opening the window from the login window, and what is spoken as the focus moves.
 */
#include "AccountsTestSupport.h"
#include "DialogWatcher.h"
#include "accounts/TLabeledEdit.h"
#include "accounts/TfrmRegist.h"
#include "speech/RecordingEngine.h"
#include "speech/SpokenMessageDlg.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

class TestTfrmRegist : public QObject {
    Q_OBJECT
private slots:
    void save_data();
    void save();
    void duplicateInOtherCase();
    void cancelTouchesNothing();
    void fromLoginWindow();
    void speech();
};

void TestTfrmRegist::save_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("surname");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("pass");
    QTest::addColumn<QString>("message");   // empty: stored
    // The loginEmail expected in the table; unused when a message is expected.
    QTest::addColumn<QString>("storedLogin");

    QTest::newRow("names empty") << "" << "" << "new@player.ru" << "pw" << QString() << "new@player.ru";
    QTest::newRow("names trimmed") << "  Иван " << "\tПетров " << "new@player.ru" << "pw" << QString() << "new@player.ru";
    QTest::newRow("capitals stored lower") << "A" << "B" << "  New@Player.RU " << "pw" << QString() << "new@player.ru";
    // The password is not trimmed: the stored hash is md5 of " pw " with its blanks.
    QTest::newRow("password with blanks kept") << "" << "" << "new@player.ru" << " pw " << QString() << "new@player.ru";
    // Quotes and SQL keywords must land in the row as plain text; the address keeps its quotes and
    // is only lowercased.
    QTest::newRow("SQL-like text literal") << "Robert'); DROP TABLE users;--" << "x' OR '1'='1"
        << "\"a' OR 1=1 --\"@player.ru" << "'; DELETE FROM users; --" << QString() << "\"a' or 1=1 --\"@player.ru";
    // An address of blanks alone is expected to count as missing.
    QTest::newRow("no address") << "A" << "B" << "  " << "pw"
        << QStringLiteral("Отсутствует адрес электронной почты! Запись не может быть сохранена!") << QString();
    // Expected to be refused as malformed rather than as missing.
    QTest::newRow("bad address") << "A" << "B" << "new@player" << "pw"
        << QStringLiteral("Адрес электронной почты указан неверно! Запись не может быть сохранена!") << QString();
    // A password of blanks alone counts as missing.
    QTest::newRow("blank password") << "A" << "B" << "new@player.ru" << "   "
        << QStringLiteral("Отсутствует пароль! Запись не может быть сохранена!") << QString();
}

void TestTfrmRegist::save()
{
    QFETCH(QString, name);
    QFETCH(QString, surname);
    QFETCH(QString, login);
    QFETCH(QString, pass);
    QFETCH(QString, message);
    QFETCH(QString, storedLogin);

    ServerFixture f;
    QVERIFY2(f.db.ok(), qPrintable(f.db.errorText()));
    TfrmRegist frm;
    frm.show();
    frm.ledName->setText(name);
    frm.ledSurname->setText(surname);
    frm.ledLogin->setText(login);
    frm.ledPass->setText(pass);
    // Created before the click so that the message box opened by OK is recorded.
    DialogWatcher watcher;
    frm.btOK->click();

    // A refused record: exactly one message, the window still open with the typed text intact, and
    // an empty table.
    if (!message.isEmpty()) {
        QCOMPARE(watcher.seen.size(), 1);
        QCOMPARE(watcher.seen.first().text, message);
        QCOMPARE(watcher.seen.first().title, QStringLiteral("Сохранение записи."));
        QVERIFY(frm.isVisible());
        QCOMPARE(frm.ledLogin->text(), login);
        QCOMPARE(frm.ledName->text(), name);
        QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM users")).toInt(), 0);
        return;
    }
    QVERIFY(watcher.seen.isEmpty());
    // On success no message appears and the window closes with mrOk.
    QCOMPARE(frm.result(), int(mrOk));
    QVERIFY(!frm.isVisible());
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM users")).toInt(), 1);
    // CONCAT_WS joins the five columns into one string, so a single comparison covers them all; a
    // NULL dt shows as '-'.
    const QString row = f.value(QStringLiteral("SELECT CONCAT_WS('|', loginEmail, password, name, surname, IFNULL(dt, '-')) FROM users")).toString();
    // Names are compared trimmed and the password as its md5 hash.
    QCOMPARE(row, QStringList({storedLogin, TDataModule1::md5(pass), name.trimmed(), surname.trimmed(), QStringLiteral("-")}).join(QLatin1Char('|')));
}

void TestTfrmRegist::duplicateInOtherCase()
{
    ServerFixture f;
    QVERIFY2(f.db.ok(), qPrintable(f.db.errorText()));
    // The existing account is lowercase; the typed address differs from it only in letter case.
    f.addUser(QStringLiteral("taken@player.ru"), QStringLiteral("first"));
    TfrmRegist frm;
    frm.show();
    frm.ledName->setText(QStringLiteral("Имя"));
    frm.ledLogin->setText(QStringLiteral("Taken@PLAYER.ru"));
    frm.ledPass->setText(QStringLiteral("second"));
    DialogWatcher watcher;
    frm.btOK->click();

    QCOMPARE(watcher.seen.size(), 1);
    QCOMPARE(watcher.seen.first().text,
             QStringLiteral("Ошибка сохранения данных.\r\nИгрок с таким адресом электронной почты уже зарегистрирован."));
    // The duplicate is reported under a different title from the validation messages.
    QCOMPARE(watcher.seen.first().title, QStringLiteral("Внимание! "));
    QVERIFY(frm.isVisible());
    QCOMPARE(frm.ledLogin->text(), QStringLiteral("Taken@PLAYER.ru"));
    QCOMPARE(frm.ledName->text(), QStringLiteral("Имя"));
    QCOMPARE(frm.ledPass->text(), QStringLiteral("second"));
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM users")).toInt(), 1);
    // The first account's hash is unchanged, so nothing was overwritten.
    QCOMPARE(f.value(QStringLiteral("SELECT password FROM users")).toString(), TDataModule1::md5(QStringLiteral("first")));
}

void TestTfrmRegist::cancelTouchesNothing()
{
    // Nothing listens on the database port: any server access would be reported.
    ServerFixture f(TestDatabase::closedPort());
    QVERIFY2(f.db.ok(), qPrintable(f.db.errorText()));
    // Connected before the window is built, so an error from its construction would be counted
    // too.
    QSignalSpy errors(f.dm.get(), &TDataModule1::errorReported);
    DialogWatcher watcher;
    TfrmRegist frm;
    frm.show();
    frm.ledLogin->setText(QStringLiteral("new@player.ru"));
    frm.ledPass->setText(QStringLiteral("pw"));
    frm.btCancel->click();
    // Cancel closes the window with mrCancel without validating or saving.
    QCOMPARE(frm.result(), int(mrCancel));
    QVERIFY(!frm.isVisible());
    QCOMPARE(errors.count(), 0);
    QVERIFY(watcher.seen.isEmpty());
}

void TestTfrmRegist::fromLoginWindow()
{
    ServerFixture f;
    QVERIFY2(f.db.ok(), qPrintable(f.db.errorText()));
    TfrmInput login;
    login.show();
    // These values must survive the registration round trip untouched.
    login.ledLogin->setText(QStringLiteral("someone@else.ru"));
    login.ledPass->setText(QStringLiteral("typed"));
    {
    // The registration window is filled and saved; the success message is answered.
    DialogWatcher watcher([](QWidget *dialog, const SeenDialog &) {
        if (auto *frm = qobject_cast<TfrmRegist *>(dialog)) {
            frm->ledLogin->setText(QStringLiteral("fresh@player.ru"));
            frm->ledPass->setText(QStringLiteral("pw"));
            // The click is queued with a zero timer, so it runs from the event loop after the
            // callback returns rather than inside the watcher's call.
            QTimer::singleShot(0, frm, [frm] { frm->btOK->click(); });
        } else {
            // Any other dialog, here the success message, is answered with Return.
            QTest::keyClick(dialog, Qt::Key_Return);
        }
    });
    login.btRegistr->click();
    // First the registration window itself, then the success message.
    QCOMPARE(watcher.seen.size(), 2);
    QCOMPARE(watcher.seen.at(0).title, QStringLiteral("Регистрация игрока"));
    QCOMPARE(watcher.seen.at(1).text, QStringLiteral("Регистрация прошла успешно"));
    QCOMPARE(watcher.seen.at(1).title, QStringLiteral("Сообщение."));
    QCOMPARE(f.value(QStringLiteral("SELECT loginEmail FROM users")).toString(), QStringLiteral("fresh@player.ru"));
    // Not signed in; the login fields are as they were.
    QVERIFY(login.isVisible());
    QCOMPARE(login.ledLogin->text(), QStringLiteral("someone@else.ru"));
    QCOMPARE(login.ledPass->text(), QStringLiteral("typed"));
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM Nvx_users")).toInt(), 0);
    }

    // Cancelled: no message.
    DialogWatcher canceller([](QWidget *dialog, const SeenDialog &) {
        if (auto *frm = qobject_cast<TfrmRegist *>(dialog))
            QTimer::singleShot(0, frm, [frm] { frm->btCancel->click(); });
        else
            QTest::keyClick(dialog, Qt::Key_Return);
    });
    login.btRegistr->click();
    // Only the registration window is seen, so cancelling shows no message.
    QCOMPARE(canceller.seen.size(), 1);
}

void TestTfrmRegist::speech()
{
    ServerFixture f;
    QVERIFY2(f.db.ok(), qPrintable(f.db.errorText()));
    RecordingSpeech speech;
    TfrmRegist frm;
    frm.show();
    // Waits for activation, so the opening announcements have already been made.
    QVERIFY(QTest::qWaitForWindowActive(&frm));
    // The empty name field adds nothing audible after its label.
    QCOMPARE(speech.spoken(),
             (QStringList{QStringLiteral("Регистрация игрока"), QStringLiteral("Редактор Имя")}));
    // Cleared between steps, so each trace holds only what that step caused.
    speech.clear();
    QTest::keyClick(frm.ledSurname->Edit(), Qt::Key_C);
    // Typing a letter first stops the speech, then speaks that letter's name.
    QCOMPARE(speech.trace(), (QStringList{QStringLiteral("stop"), QStringLiteral("speak! Цэ ")}));
    speech.clear();
    frm.ledPass->setFocus();
    QTest::keyClick(frm.ledPass->Edit(), Qt::Key_C);
    // In the password field the typed letter is not spoken; the trace ends with the field's label.
    QCOMPARE(speech.trace(), (QStringList{QStringLiteral("stop"), QStringLiteral("stop"), QStringLiteral("speak! Редактор Пароль")}));
    speech.clear();
    frm.btCancel->setFocus();
    // Moving the focus onto a button speaks its kind and its caption.
    QCOMPARE(speech.trace(), (QStringList{QStringLiteral("stop"), QStringLiteral("stop"), QStringLiteral("speak! Кнопка Отмена")}));
}

NOCTAVEL_ACCOUNTS_TEST_MAIN(TestTfrmRegist)
#include "tst_TfrmRegist.moc"
