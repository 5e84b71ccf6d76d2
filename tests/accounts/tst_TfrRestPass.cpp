/*
 * Tests the password-recovery form against a test database and an SmtpPeer. Requesting a code must
 * mail it and store it in users.CodeRest; the OK button must then accept that code with a new
 * password and clear it. Each test points a ServerFixture at the peer's port, fills the form's
 * fields, clicks a button and reads the message boxes a DialogWatcher collected. parse() takes the
 * captured mail apart, decodeHeader() turns its header values back into text and fromCp1251()
 * decodes its body, so the expected texts can be compared as strings.
 */
#include "AccountsTestSupport.h"
#include "DialogWatcher.h"
#include "SmtpPeer.h"
#include "accounts/TLabeledEdit.h"
#include "accounts/TfrRestPass.h"
#include "speech/RecordingEngine.h"
#include "speech/SpokenMessageDlg.h"

#include <QPushButton>
#include <QRegularExpression>

namespace {
const QByteArray kAccount = "noreply@noctavel.test";
const QByteArray kMailPassword = "m@il-secret";

// Windows-1251 as far as the recovery text needs it; anything else decodes as U+FFFD.
QString fromCp1251(const QByteArray &bytes)
{
    QString out;
    for (const char ch : bytes) {
        // Bytes 0xC0 to 0xFF map by offset onto U+0410 to U+044F; for example, 0xC4 gives 0x0410 +
        // 4 = U+0414. A byte below 0x80 is its own code point.
        const uchar b = uchar(ch);
        if (b < 0x80)
            out += QChar(b);
        else if (b >= 0xC0)
            out += QChar(char16_t(0x0410 + (b - 0xC0)));
        else if (b == 0xA8)
            out += QChar(char16_t(0x0401));
        else if (b == 0xB8)
            out += QChar(char16_t(0x0451));
        else if (b == 0xAB)
            out += QChar(char16_t(0x00AB));
        else if (b == 0xBB)
            out += QChar(char16_t(0x00BB));
        else
            out += QChar(char16_t(0xFFFD));
    }
    return out;
}

// An RFC 2047 header value: encoded words (B or Q, UTF-8 or Windows-1251) decoded, the
// blanks between adjacent encoded words dropped.
QString decodeHeader(const QByteArray &value)
{
    static const QRegularExpression word(QStringLiteral("=\\?([^?]+)\\?([BbQq])\\?([^?]*)\\?="));
    const QString text = QString::fromLatin1(value);
    QString out;
    qsizetype pos = 0;
    bool lastWasWord = false;
    auto it = word.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        const QString between = text.mid(pos, m.capturedStart() - pos);
        // Blanks between two encoded words are dropped, but text before the first word is always
        // kept. For example, '=?utf-8?Q?a_b?= =?utf-8?Q?c?=' gives 'a b' then 'c', so the result
        // is 'a bc'.
        if (!(lastWasWord && between.trimmed().isEmpty()))
            out += between;
        QByteArray raw = m.captured(3).toLatin1();
        QByteArray bytes;
        if (m.captured(2).toUpper() == QLatin1String("B")) {
            bytes = QByteArray::fromBase64(raw);
        } else {
            // In Q encoding an underscore stands for a space and =XX for a byte, so '=' serves as
            // the percent sign for fromPercentEncoding.
            raw.replace('_', ' ');
            bytes = QByteArray::fromPercentEncoding(raw, '=');
        }
        const QString charset = m.captured(1).toLower();
        // Any charset other than utf-8 is read as Windows-1251.
        out += charset == QLatin1String("utf-8") ? QString::fromUtf8(bytes) : fromCp1251(bytes);
        pos = m.capturedEnd();
        lastWasWord = true;
    }
    out += text.mid(pos);
    return out;
}

struct Mail {
    QMap<QByteArray, QByteArray> headers; // lower-case names, unfolded values
    QByteArray body;
};

Mail parse(const QByteArray &message)
{
    Mail mail;
    // The head ends at the first empty line, and the body is everything after its four bytes.
    const qsizetype split = message.indexOf("\r\n\r\n");
    QByteArray head = message.left(split);
    mail.body = message.mid(split + 4);
    // Unfolds continuation lines: a CRLF followed by a blank or a tab joins the next line with one
    // space.
    head.replace("\r\n ", " ");
    head.replace("\r\n\t", " ");
    for (const QByteArray &line : head.split('\n')) {
        const QByteArray l = line.endsWith('\r') ? line.chopped(1) : line;
        const qsizetype colon = l.indexOf(':');
        // Names are trimmed and lower-cased. A later header of the same name replaces an earlier
        // one, and a line with nothing before its colon is skipped.
        if (colon > 0)
            mail.headers.insert(l.left(colon).trimmed().toLower(), l.mid(colon + 1).trimmed());
    }
    return mail;
}

QString codeOf(ServerFixture &f, const QString &email)
{
    const QVariant v = f.value(QStringLiteral("SELECT CodeRest FROM users WHERE loginEmail = ?"), {email});
    // An SQL NULL reads as '<null>', so it cannot be mistaken for the empty code a successful save
    // leaves.
    return v.isNull() ? QStringLiteral("<null>") : v.toString();
}
}

class TestTfrRestPass : public QObject {
    Q_OBJECT
private slots:
    void init() { resetSession(); }
    void requestCode_data();
    void requestCode();
    void twoRequestsOnlySecondValid();
    void noAccountStillMailed();
    void refusedConnectionStoresNothing();
    void requestChecks_data();
    void requestChecks();
    void newPassword();
    void saveChecks_data();
    void saveChecks();
    void codeAlphabet();
    void speech();
};

// Only AuthLogin mode should make the client authenticate; with no AUTH offered, or only PLAIN
// offered, it must send no AUTH command at all.
void TestTfrRestPass::requestCode_data()
{
    QTest::addColumn<int>("auth");
    QTest::addColumn<bool>("authenticates");
    QTest::newRow("AUTH LOGIN offered") << int(SmtpPeer::AuthLogin) << true;
    QTest::newRow("no AUTH offered") << int(SmtpPeer::NoAuth) << false;
    QTest::newRow("AUTH without LOGIN") << int(SmtpPeer::AuthPlainOnly) << false;
}

void TestTfrRestPass::requestCode()
{
    QFETCH(int, auth);
    QFETCH(bool, authenticates);
    SmtpPeer peer(SmtpPeer::Auth(auth), kAccount, kMailPassword);
    ServerFixture f(-1, peer.port(), QString::fromLatin1(kAccount), QString::fromLatin1(kMailPassword));
    QVERIFY2(f.db.ok(), qPrintable(f.db.errorText()));
    f.addUser(QStringLiteral("player@mail.ru"), QStringLiteral("old"));

    TfrRestPass frm;
    frm.show();
    // The RCPT command keeps the typed case with the blanks trimmed, while the code is stored
    // under the lower-case account.
    frm.ledLogin->setText(QStringLiteral("  Player@Mail.RU "));
    DialogWatcher watcher;
    frm.btGetCodeRest->click();

    QCOMPARE(watcher.seen.size(), 1);
    QCOMPARE(watcher.seen.first().text, QStringLiteral("Код восттановления отправлен на электронный ящик."));
    QCOMPARE(watcher.seen.first().title, QStringLiteral("Сообщение."));
    QVERIFY(frm.isVisible());

    const QStringList commands = peer.commands();
    const int authAt = commands.indexOf(QStringLiteral("AUTH LOGIN"));
    if (authenticates) {
        QVERIFY2(authAt >= 0, qPrintable(commands.join(QLatin1Char('/'))));
        // The two lines after AUTH LOGIN must be the base64 forms of the mail account and its
        // password, as the peer recorded them.
        QCOMPARE(commands.value(authAt + 1), QString::fromLatin1(kAccount.toBase64()));
        QCOMPARE(commands.value(authAt + 2), QString::fromLatin1(kMailPassword.toBase64()));
    } else {
        for (const QString &c : commands)
            QVERIFY2(!c.startsWith(QLatin1String("AUTH")), qPrintable(c));
    }
    const int mailFrom = commands.indexOf(QRegularExpression(QStringLiteral("^MAIL FROM:<noreply@noctavel.test>")));
    // Without authentication authAt is -1, so any MAIL FROM found passes; with it, MAIL FROM must
    // come after AUTH LOGIN.
    QVERIFY2(mailFrom > authAt, qPrintable(commands.join(QLatin1Char('/'))));
    QVERIFY(commands.contains(QStringLiteral("RCPT TO:<Player@Mail.RU>")));

    QCOMPARE(peer.messages().size(), 1);
    const Mail mail = parse(peer.messages().first());
    QCOMPARE(decodeHeader(mail.headers.value("from")), QStringLiteral("Noctavel ОО «Дорван» <noreply@noctavel.test>"));
    QCOMPARE(decodeHeader(mail.headers.value("to")), QStringLiteral("Player@Mail.RU"));
    QCOMPARE(decodeHeader(mail.headers.value("subject")), QStringLiteral("Восстановление пароляв программе Noctavel ОО «Дорван»"));
    QCOMPARE(mail.headers.value("content-type"), QByteArray("text/plain; charset=Windows-1251"));
    QCOMPARE(mail.headers.value("content-transfer-encoding"), QByteArray("8bit"));
    // Header lines are plain ASCII and within the line limit.
    for (const QByteArray &line : peer.messages().first().left(peer.messages().first().indexOf("\r\n\r\n")).split('\n')) {
        // Checks the raw head before unfolding, so each folded line counts separately against the
        // 78-character limit.
        QVERIFY(line.size() <= 78);
        for (const char c : line)
            QVERIFY(uchar(c) < 128);
    }
    // The body is Windows-1251, not UTF-8: « is the single byte 0xAB.
    QVERIFY(mail.body.contains("\xAB\xC4\xEE\xF0\xE2\xE0\xED\xBB"));
    const QString code = codeOf(f, QStringLiteral("player@mail.ru"));
    // Recovery codes are 10 characters long, and the body must end with exactly this stored code.
    QCOMPARE(code.size(), 10);
    QCOMPARE(fromCp1251(mail.body),
             QStringLiteral("Noctavel ОО «Дорван» - Восстановление пароля\r\n"
                            "Введите код восстановления в соответствующее поле в форме востановления пароля.\r\n"
                            "Код восстановления: ") + code);
}

void TestTfrRestPass::twoRequestsOnlySecondValid()
{
    SmtpPeer peer(SmtpPeer::NoAuth);
    ServerFixture f(-1, peer.port(), QString::fromLatin1(kAccount));
    QVERIFY2(f.db.ok(), qPrintable(f.db.errorText()));
    f.addUser(QStringLiteral("player@mail.ru"), QStringLiteral("old"));
    TfrRestPass frm;
    frm.show();
    frm.ledLogin->setText(QStringLiteral("player@mail.ru"));
    DialogWatcher watcher;
    frm.btGetCodeRest->click();
    frm.btGetCodeRest->click();
    QCOMPARE(peer.messages().size(), 2);
    // Each mail body ends with its code, so its last 10 decoded characters are the code that was
    // sent.
    const auto codeInMail = [&](int i) { return fromCp1251(parse(peer.messages().at(i)).body).right(10); };
    const QString first = codeInMail(0);
    const QString second = codeInMail(1);
    // The second request replaces the stored code with the one from the second mail.
    QCOMPARE(codeOf(f, QStringLiteral("player@mail.ru")), second);

    frm.ledPass->setText(QStringLiteral("newpw"));
    frm.ledCodeRestore->setText(first);
    watcher.seen.clear();
    // Two equal random codes would make the first one valid too, so the rejection is checked only
    // when they differ.
    if (first != second) {
        frm.btOK->click();
        QCOMPARE(watcher.seen.last().text, QStringLiteral("Ошибка сохраненя пароля. Проверьте, правильно ли заполнены поля."));
        QCOMPARE(watcher.seen.last().title, QStringLiteral("Внимание!"));
        // After the rejected code, the stored digest is still the md5 of the old password.
        QCOMPARE(f.value(QStringLiteral("SELECT password FROM users")).toString(), TDataModule1::md5(QStringLiteral("old")));
    }
    frm.ledCodeRestore->setText(second);
    frm.btOK->click();
    QCOMPARE(watcher.seen.last().text, QStringLiteral("Новый пароль сохранен."));
    QCOMPARE(f.value(QStringLiteral("SELECT password FROM users")).toString(), TDataModule1::md5(QStringLiteral("newpw")));
    // Saving also empties the code, so the same code cannot be used twice.
    QCOMPARE(codeOf(f, QStringLiteral("player@mail.ru")), QString());
}

void TestTfrRestPass::noAccountStillMailed()
{
    SmtpPeer peer(SmtpPeer::NoAuth);
    ServerFixture f(-1, peer.port(), QString::fromLatin1(kAccount));
    QVERIFY2(f.db.ok(), qPrintable(f.db.errorText()));
    f.addUser(QStringLiteral("player@mail.ru"), QStringLiteral("old"));
    TfrRestPass frm;
    frm.show();
    frm.ledLogin->setText(QStringLiteral("stranger@mail.ru"));
    DialogWatcher watcher;
    frm.btGetCodeRest->click();
    // A mail still goes out for an unknown address, yet no user gets a code stored.
    QCOMPARE(peer.messages().size(), 1);
    QCOMPARE(watcher.seen.size(), 1);
    QCOMPARE(watcher.seen.first().text, QStringLiteral("Аккаунт с таким адресом электронной почты не зарегистрирован."));
    QCOMPARE(watcher.seen.first().title, QStringLiteral("Внимание!"));
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM users WHERE CodeRest IS NOT NULL")).toInt(), 0);
}

void TestTfrRestPass::refusedConnectionStoresNothing()
{
    ServerFixture f(-1, TestDatabase::closedPort(), QString::fromLatin1(kAccount));
    QVERIFY2(f.db.ok(), qPrintable(f.db.errorText()));
    f.addUser(QStringLiteral("player@mail.ru"), QStringLiteral("old"));
    // Seeds a code to show that a failed send leaves the earlier code in place.
    f.db.exec(QStringLiteral("UPDATE users SET CodeRest = 'EARLIER123'"));
    TfrRestPass frm;
    frm.show();
    frm.ledLogin->setText(QStringLiteral("player@mail.ru"));
    DialogWatcher watcher;
    frm.btGetCodeRest->click();
    QCOMPARE(watcher.seen.size(), 1);
    QCOMPARE(watcher.seen.first().text, QStringLiteral("Ошибка отправки электронной почты."));
    QCOMPARE(watcher.seen.first().title, QStringLiteral("Внимание!"));
    QCOMPARE(codeOf(f, QStringLiteral("player@mail.ru")), QStringLiteral("EARLIER123"));
}

void TestTfrRestPass::requestChecks_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("message");
    // A login of only blanks and tabs counts as no address.
    QTest::newRow("no address") << " \t"
        << QStringLiteral("Отсутствует адрес электронной почты!\r\nВведите адрес электронной почты для отправки кода восстановления.");
    QTest::newRow("bad address") << "player@mail"
        << QStringLiteral("Адрес электронной почты указан неверно! ");
    // A line break inside a quoted local part passes the address check but must never reach
    // a header or an SMTP command.
    QTest::newRow("line break in quoted address") << "\"a\nBcc: victim@evil.ru\"@mail.ru"
        << QStringLiteral("Ошибка отправки электронной почты.");
}

void TestTfrRestPass::requestChecks()
{
    QFETCH(QString, login);
    QFETCH(QString, message);
    SmtpPeer peer(SmtpPeer::NoAuth);
    ServerFixture f(-1, peer.port(), QString::fromLatin1(kAccount));
    QVERIFY2(f.db.ok(), qPrintable(f.db.errorText()));
    TfrRestPass frm;
    frm.show();
    frm.ledLogin->setText(login);
    DialogWatcher watcher;
    frm.btGetCodeRest->click();
    QCOMPARE(watcher.seen.size(), 1);
    QCOMPARE(watcher.seen.first().text, message);
    QCOMPARE(watcher.seen.first().title, QStringLiteral("Внимание!"));
    // None of these inputs produces a mail, and the field keeps the text exactly as typed.
    QCOMPARE(peer.messages().size(), 0);
    QCOMPARE(frm.ledLogin->text(), login);
}

void TestTfrRestPass::newPassword()
{
    ServerFixture f(-1, 2500, QString::fromLatin1(kAccount));
    QVERIFY2(f.db.ok(), qPrintable(f.db.errorText()));
    f.addUser(QStringLiteral("player@mail.ru"), QStringLiteral("old-pw"));
    // The code is made of characters from the code alphabet that need quoting in SQL or mail, and
    // the fields below are padded with blanks.
    f.db.exec(QStringLiteral("UPDATE users SET CodeRest = 'Ab1:;<=>?@'"));

    TfrRestPass frm;
    frm.show();
    frm.ledLogin->setText(QStringLiteral(" PLAYER@mail.ru "));
    // The code and the login are matched after trimming, and the login regardless of case, but the
    // password is stored with its leading blank.
    frm.ledCodeRestore->setText(QStringLiteral("  Ab1:;<=>?@\t"));
    frm.ledPass->setText(QStringLiteral(" new pw"));
    DialogWatcher watcher;
    frm.btOK->click();
    QCOMPARE(watcher.seen.size(), 1);
    QCOMPARE(watcher.seen.first().text, QStringLiteral("Новый пароль сохранен."));
    QCOMPARE(watcher.seen.first().title, QStringLiteral("Сообщение."));
    // Success closes the form with mrOk.
    QCOMPARE(frm.result(), int(mrOk));
    QVERIFY(!frm.isVisible());
    QCOMPARE(codeOf(f, QStringLiteral("player@mail.ru")), QString());

    // The new password signs in exactly as typed; the old one and the trimmed one do not.
    TfrmInput login;
    // fLoginQuery returns 0 for a login or digest that does not match and 1 for a completed
    // sign-in.
    QCOMPARE(login.fLoginQuery(QStringLiteral("player@mail.ru"), TDataModule1::md5(QStringLiteral("old-pw"))), 0);
    QCOMPARE(login.fLoginQuery(QStringLiteral("player@mail.ru"), TDataModule1::md5(QStringLiteral("new pw"))), 0);
    QCOMPARE(login.fLoginQuery(QStringLiteral("player@mail.ru"), TDataModule1::md5(QStringLiteral(" new pw"))), 1);
}

void TestTfrRestPass::saveChecks_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("pass");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("caption");
    const QString save = QStringLiteral("Сохранение записи.");
    const QString failed = QStringLiteral("Ошибка сохраненя пароля. Проверьте, правильно ли заполнены поля.");
    QTest::newRow("no address") << "" << "GOODCODE12" << "pw"
        << QStringLiteral("Ошибка сохранения! Отсутствует адрес электронной почты!") << save;
    QTest::newRow("bad address") << "player@" << "GOODCODE12" << "pw"
        << QStringLiteral("Ошибка сохранения! Адрес электронной почты указан неверно!") << save;
    QTest::newRow("no password") << "player@mail.ru" << "GOODCODE12" << "  "
        << QStringLiteral("Ошибка сохранения! Отсутствует пароль!") << save;
    QTest::newRow("no code") << "player@mail.ru" << " " << "pw"
        << QStringLiteral("Ошибка сохранения! Отсутствует код восстановления!") << save;
    // 'GOODCODE13' differs from the stored code only in its last character.
    QTest::newRow("wrong code") << "player@mail.ru" << "GOODCODE13" << "pw" << failed << QStringLiteral("Внимание!");
    // A valid code belongs only to the address it was stored for.
    QTest::newRow("right code, other address") << "other@mail.ru" << "GOODCODE12" << "pw" << failed << QStringLiteral("Внимание!");
    // Quote characters in the code or in the address must be matched as literal text and find no
    // row.
    QTest::newRow("SQL-like code") << "player@mail.ru" << "' OR '1'='1" << "pw" << failed << QStringLiteral("Внимание!");
    QTest::newRow("SQL-like address") << "\"x' OR ''='\"@mail.ru" << "GOODCODE12" << "pw" << failed << QStringLiteral("Внимание!");
}

void TestTfrRestPass::saveChecks()
{
    QFETCH(QString, login);
    QFETCH(QString, code);
    QFETCH(QString, pass);
    QFETCH(QString, message);
    QFETCH(QString, caption);
    ServerFixture f(-1, 2500, QString::fromLatin1(kAccount));
    QVERIFY2(f.db.ok(), qPrintable(f.db.errorText()));
    f.addUser(QStringLiteral("player@mail.ru"), QStringLiteral("old"));
    f.addUser(QStringLiteral("other@mail.ru"), QStringLiteral("old"));
    f.db.exec(QStringLiteral("UPDATE users SET CodeRest = 'GOODCODE12' WHERE loginEmail = 'player@mail.ru'"));
    // Snapshot of every user's login, digest and code, with '-' for a NULL code, used to prove
    // that a refused save writes nothing.
    const QString before = f.value(QStringLiteral("SELECT GROUP_CONCAT(CONCAT_WS('|', loginEmail, password, IFNULL(CodeRest,'-')) ORDER BY ID) FROM users")).toString();

    TfrRestPass frm;
    frm.show();
    frm.ledLogin->setText(login);
    frm.ledCodeRestore->setText(code);
    frm.ledPass->setText(pass);
    DialogWatcher watcher;
    frm.btOK->click();
    QCOMPARE(watcher.seen.size(), 1);
    QCOMPARE(watcher.seen.first().text, message);
    QCOMPARE(watcher.seen.first().title, caption);
    QVERIFY(frm.isVisible());
    // A refused save keeps the form open and leaves the code field as typed.
    QCOMPARE(frm.ledCodeRestore->text(), code);
    QCOMPARE(f.value(QStringLiteral("SELECT GROUP_CONCAT(CONCAT_WS('|', loginEmail, password, IFNULL(CodeRest,'-')) ORDER BY ID) FROM users")).toString(), before);
}

void TestTfrRestPass::codeAlphabet()
{
    QSet<QChar> seen;
    for (int i = 0; i < 300; ++i) {
        const QString code = TfrRestPass::NewRecoveryCode();
        QCOMPARE(code.size(), 10);
        for (const QChar c : code) {
            // 48 to 124 inclusive is 124 - 48 + 1 = 77 characters, the alphabet the final
            // assertion expects to see in full.
            QVERIFY2(c.unicode() >= 48 && c.unicode() <= 124, qPrintable(code));
            seen.insert(c);
        }
    }
    // 3000 draws over 77 characters: every one of them shows up.
    QCOMPARE(seen.size(), 77);
}

void TestTfrRestPass::speech()
{
    ServerFixture f;
    QVERIFY2(f.db.ok(), qPrintable(f.db.errorText()));
    RecordingSpeech speech;
    TfrRestPass frm;
    frm.ledLogin->setText(QStringLiteral("a@b.ru"));
    frm.show();
    QVERIFY(QTest::qWaitForWindowActive(&frm));
    // Showing the form announces its title, then the focused login editor, then its text.
    QCOMPARE(speech.spoken(),
             (QStringList{QStringLiteral("Восстановление пароля"), QStringLiteral("Редактор E-mail"), QStringLiteral("a@b.ru")}));
    speech.clear();
    frm.ledCodeRestore->setFocus();
    QTest::keyClick(frm.ledCodeRestore->Edit(), Qt::Key_D, Qt::ShiftModifier);
    // The filter keeps only non-empty strings, so the expected list is the editor's label followed
    // by the announcement of the typed capital D.
    QCOMPARE(speech.spoken(), (QStringList{QStringLiteral("Редактор Код восстановления"), QString(), QStringLiteral("Дэ ")}).filter(QRegularExpression(QStringLiteral("."))));
    speech.clear();
    frm.ledPass->setFocus();
    QTest::keyClick(frm.ledPass->Edit(), Qt::Key_D);
    // In the password field the typed character is never spoken; only the focus announcement is.
    QCOMPARE(speech.spoken(), QStringList{QStringLiteral("Редактор Новый пароль")});
    speech.clear();
    frm.btGetCodeRest->setFocus();
    // Moving the focus stops speech twice before the button's label is spoken.
    QCOMPARE(speech.trace(), (QStringList{QStringLiteral("stop"), QStringLiteral("stop"), QStringLiteral("speak! Кнопка Получить код восстановления")}));
}

NOCTAVEL_ACCOUNTS_TEST_MAIN(TestTfrRestPass)
#include "tst_TfrRestPass.moc"
