/*
 * Runs sign-in. ShowLogin first tries the stored automatic credentials, and the Sign in button
 * validates the address, hashes the password and calls fLoginQuery. fLoginQuery checks the users
 * table, refuses a repeat sign-in within 15 seconds by the server clock, and otherwise opens a
 * session row keyed by a new GUID. The session globals carry the result to the rest of the
 * program. Registration and recovery open as modal child windows, and they use the static
 * ValidEmail and md5 so all three windows validate and hash the same way.
 */
#include "accounts/TfrmInput.h"

#include "accounts/AccountText.h"
#include "accounts/AutoLoginStore.h"
#include "accounts/TLabeledEdit.h"
#include "accounts/TfrRestPass.h"
#include "accounts/TfrmRegist.h"
#include "speech/FocusPhrases.h"
#include "speech/Speech.h"
#include "speech/SpokenMessageDlg.h"
#include "speech/SpokenText.h"
#include "startup/Session.h"
#include "store/DbErrors.h"
#include "store/TDataModule1.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QUuid>
#include <QVBoxLayout>
#include <limits>

TfrmInput::TfrmInput(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmInput"));
    // FormCreate
    setWindowTitle(ApplicationTitle + QStringLiteral(" - Авторизация"));

    Label1 = new QLabel(QStringLiteral("Авторизация"), this);
    ledLogin = new TLabeledEdit(QStringLiteral("E-mail"), this);
    ledLogin->setObjectName(QStringLiteral("ledLogin"));
    ledLogin->Edit()->setToolTip(QStringLiteral("Введите адрес электронной почты"));
    ledPass = new TLabeledEdit(QStringLiteral("Пароль"), this);
    ledPass->setObjectName(QStringLiteral("ledPass"));
    ledPass->setMasked(true);
    chLoginSave = new QCheckBox(QStringLiteral("Сохранить данные "), this);
    chLoginSave->setChecked(false);
    btRestPass = new QPushButton(QStringLiteral("Восстановить пароль"), this);
    btOK = new QPushButton(QStringLiteral("Войти"), this);
    btRegistr = new QPushButton(QStringLiteral("Регистрация"), this);
    btCancel = new QPushButton(QStringLiteral("Закрыть"), this);
    btOK->setDefault(true);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(ledLogin);
    layout->addWidget(ledPass);
    layout->addWidget(chLoginSave);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {btRestPass, btOK, btRegistr, btCancel})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(ledLogin->Edit(), ledPass->Edit());
    setTabOrder(ledPass->Edit(), chLoginSave);
    setTabOrder(chLoginSave, btRestPass);
    setTabOrder(btRestPass, btOK);
    setTabOrder(btOK, btRegistr);
    setTabOrder(btRegistr, btCancel);

    for (TLabeledEdit *led : {ledLogin, ledPass})
        connect(led, &TLabeledEdit::entered, this, [this, led] { ledEnter(led); });
    // Only the address edit speaks typed characters; the masked password edit is left unconnected.
    connect(ledLogin, &TLabeledEdit::keyTyped, this, [this](QChar key) { ledKeyPress(key); });
    for (QPushButton *b : {btRestPass, btOK, btRegistr, btCancel})
        WhenFocused(b, [this, b] { btEnter(b); });

    // These three handlers may throw and run inside RunGuarded; Close only ends the dialog with
    // mrCancel.
    connect(btOK, &QPushButton::clicked, this, [this] { RunGuarded([this] { btOKClick(); }); });
    connect(btRegistr, &QPushButton::clicked, this, [this] { RunGuarded([this] { btRegistrClick(); }); });
    connect(btRestPass, &QPushButton::clicked, this, [this] { RunGuarded([this] { btRestPassClick(); }); });
    connect(btCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

QString TfrmInput::md5(const QString &text)
{
    // Registration and recovery store digests made by the same TDataModule1::md5, so for the same
    // typed password the digest made here is equal to theirs.
    return TDataModule1::md5(text);
}

bool TfrmInput::ValidEmail(const QString &email)
{
    enum State { Start, Atom, QuotedText, QuotedEscape, QuoteClosed, LocalDot, DomainStart, DomainLabel, Hyphen };
    auto isAtom = [](char16_t c) {
        // Atom characters are codes 33 to 255 other than 127 and the listed specials, so spaces,
        // control characters and anything above Latin-1 are refused outside quotes.
        if (c < 33 || c > 255 || c == 127)
            return false;
        switch (c) {
        case '"': case '(': case ')': case ',': case '.': case '/': case ':':
        case ';': case '<': case '>': case '@': case '[': case '\\': case ']':
            return false;
        default:
            return true;
        }
    };
    auto isLetter = [](char16_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    auto isLetterOrDigit = [&](char16_t c) { return isLetter(c) || (c >= '0' && c <= '9'); };

    State state = Start;
    int domainParts = 1;
    for (const QChar ch : email) {
        const char16_t c = ch.unicode();
        switch (state) {
        case Start:
            if (isAtom(c)) state = Atom;
            else if (c == '"') state = QuotedText;
            else return false;
            break;
        case Atom:
            if (c == '@') state = DomainStart;
            else if (c == '.') state = LocalDot;
            else if (isAtom(c)) state = Atom;
            else return false;
            break;
        // Inside quotes any code up to 255 except carriage return is kept, spaces included; after
        // a backslash the next character is taken whatever it is.
        case QuotedText:
            if (c == '\\') state = QuotedEscape;
            else if (c == '"') state = QuoteClosed;
            else if (c <= 255 && c != 13) state = QuotedText;
            else return false;
            break;
        case QuotedEscape:
            state = QuotedText;
            break;
        case QuoteClosed:
            if (c == '@') state = DomainStart;
            else if (c == '.') state = LocalDot;
            else return false;
            break;
        case LocalDot:
            if (isAtom(c)) state = Atom;
            else if (c == '"') state = QuotedText;
            else return false;
            break;
        case DomainStart:
            if (isLetter(c)) state = DomainLabel;
            else return false;
            break;
        case DomainLabel:
            if (c == '.') { state = DomainStart; ++domainParts; }
            else if (c == '-') state = Hyphen;
            else if (isLetterOrDigit(c)) state = DomainLabel;
            else return false;
            break;
        // Runs of hyphens are allowed, but a label cannot end in one: a '.' or the end of text
        // after Hyphen fails, as in "a@x-.ru".
        case Hyphen:
            if (isLetterOrDigit(c)) state = DomainLabel;
            else if (c == '-') state = Hyphen;
            else return false;
            break;
        }
    }
    // The empty string stays in Start and fails, and a trailing dot ends in DomainStart and fails.
    return state == DomainLabel && domainParts >= 2;
}

namespace {
// Whole seconds between two server times; a time never set is infinitely far away.
qint64 secondsBetween(const QDateTime &a, const QDateTime &b)
{
    // A null time yields the largest qint64, so the 15-second test can never fire on a missing
    // time.
    if (a.isNull() || b.isNull())
        return std::numeric_limits<qint64>::max();
    // msecsTo is signed, so llabs makes the order of the two times irrelevant; integer division
    // truncates, so 14999 ms counts as 14 s.
    return std::llabs(a.msecsTo(b)) / 1000;
}
}

int TfrmInput::fLoginQuery(const QString &login, const QString &pass)
{
    TQuery &q = DataModule1->LoginQuery;
    q.Close();
    q.SetSQL({QStringLiteral("SELECT * "), QStringLiteral("FROM users"),
              QStringLiteral("WHERE users.loginEmail=:lgn"), QStringLiteral("AND users.password=:pss")});
    // The address is lowercased for the lookup, matching registration, which stores it lowercased;
    // the password digest must match exactly.
    q.BindString(QStringLiteral("lgn"), LowerText(login));
    q.BindString(QStringLiteral("pss"), pass);
    q.Open();
    if (q.RecordCount() == 0)
        return 0;
    q.First();
    // The user ID and address go into the session before the repeat check, so they are set even
    // when 2 is returned.
    SessionUserID = qint64(q.FieldAsInteger(QStringLiteral("ID")));
    SessionLogin = q.FieldAsString(QStringLiteral("loginEmail"));

    TQuery &clock = DataModule1->QueryClockServer;
    clock.Close();
    clock.Open();
    // The clock query is reopened with its SQL as it stands; its dtsr field becomes ServerNow.
    ServerNow = clock.FieldAsDateTime(QStringLiteral("dtsr"));

    // The server's clock on both sides: the client's own clock plays no part.
    if (secondsBetween(ServerNow, q.FieldAsDateTime(QStringLiteral("dt"))) < 15)
        return 2;

    // A fresh GUID, in braces and upper case, names this session; the Nvx_users row and the
    // QVerGUID query below are keyed on it.
    SessionGUID = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();

    TQuery &w = DataModule1->QueryQuery;
    // When the insert hits an existing key, that row's time and Session are overwritten instead,
    // so the latest sign-in replaces the earlier session value.
    DataModule1->RunInTransaction([&] {
        w.Close();
        w.SetSQL({QStringLiteral("INSERT INTO Nvx_users (UserID, dt, `Session`)"),
                  QStringLiteral("VALUES (:UserID, NOW(), :Session)"),
                  QStringLiteral("ON DUPLICATE KEY UPDATE dt=NOW(),`Session`=:Session  ")});
        w.BindLargeInt(QStringLiteral("UserID"), SessionUserID);
        w.BindString(QStringLiteral("Session"), SessionGUID);
        w.Execute();
    });
    // The users.dt written here is what the next call compares with ServerNow, so a second sign-in
    // within 15 seconds of this one returns 2. The two writes run in separate transactions.
    DataModule1->RunInTransaction([&] {
        w.Close();
        w.SetSQL({QStringLiteral("UPDATE  users "), QStringLiteral("SET dt= NOW()"), QStringLiteral("WHERE ID=:id")});
        w.BindLargeInt(QStringLiteral("id"), SessionUserID);
        w.Execute();
    });

    // QVerGUID is left open on the rows carrying the new GUID; nothing here reads it.
    TQuery &guid = DataModule1->QVerGUID;
    guid.Close();
    guid.SetSQL({QStringLiteral("SELECT * "), QStringLiteral("FROM Nvx_users"), QStringLiteral("WHERE Session=:Session")});
    guid.BindString(QStringLiteral("Session"), SessionGUID);
    guid.Open();
    return 1;
}

bool TfrmInput::ShowLogin()
{
    // True means the dialog must be shown; it turns false only when the stored credentials sign in
    // with result 1.
    bool result = true;
    {
        AutoLoginStore store;
        if (store.HasAutoLogin() && store.AutoLogin()) {
            // A value that is not stored leaves the session global as it was, and fLoginQuery is
            // given that value.
            if (store.HasLogin())
                SessionLogin = store.Login();
            if (store.HasPass())
                SessionPasswordHash = store.Pass();
            if (fLoginQuery(SessionLogin, SessionPasswordHash) == 1)
                result = false;
            else
                store.WriteAutoLoginOff();
        }
    }
    // This runs whether or not the automatic sign-in worked.
    SelectEnglishLayout();
    return result;
}

void TfrmInput::message(const QString &text, const QString &caption)
{
    SpokenMessageDlg(this, text, caption, mbOK);
}

void TfrmInput::btOKClick()
{
    const QString login = TrimText(ledLogin->text());
    // Both fields are checked after trimming, so blanks alone count as empty.
    if (login.isEmpty() || TrimText(ledPass->text()).isEmpty()) {
        message(QStringLiteral("Введите данные аккаунта для входа в программу!"), QStringLiteral("Сообщение. "));
        return;
    }
    if (!ValidEmail(login)) {
        message(QStringLiteral("Адрес электронной почты указан неверно! "), QStringLiteral("Сообщение."));
        return;
    }
    // The password is hashed as typed: blanks around it are part of it.
    const QString digest = md5(ledPass->text());
    // The address is lowercased here and again inside fLoginQuery; the digest is kept as
    // SessionPasswordHash only on success.
    switch (fLoginQuery(LowerText(login), digest)) {
    case 1: {
        SessionPasswordHash = digest;
        setResult(mrOk);
        {
            AutoLoginStore store;
            // The Save check box's state is written together with the address read back from the
            // database row and the digest; the settings window writes the same group.
            store.WriteGroup(chLoginSave->isChecked(), SessionLogin, SessionPasswordHash);
        }
        done(mrOk);
        break;
    }
    case 0:
        message(QStringLiteral("Адрес электронной почты или пароль указаны неверно!"), QStringLiteral("Сообщение. "));
        break;
    // Any other result, which fLoginQuery gives only as 2, means this account signed in less than
    // 15 seconds ago.
    default:
        message(QStringLiteral("Под таким аккаунтом вход уже осуществлен!"), QStringLiteral("Сообщение. "));
        break;
    }
}

void TfrmInput::btRegistrClick()
{
    TfrmRegist frmRegist(this);
    // Success is reported only when the child closes with mrOk, which TfrmRegist does after a
    // successful insert.
    if (frmRegist.exec() == mrOk)
        message(QStringLiteral("Регистрация прошла успешно"), QStringLiteral("Сообщение."));
}

void TfrmInput::btRestPassClick()
{
    TfrRestPass frRestPass(this);
    // The recovery result is not used; the user signs in afterwards with the new password.
    frRestPass.exec();
}

void TfrmInput::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only a show made by the program speaks the heading; restores from the window system are
    // spontaneous and stay silent.
    if (!event->spontaneous())
        Speak(Label1->text(), true);
}

void TfrmInput::keyPressEvent(QKeyEvent *event)
{
    // Escape presses the cancel button, as Enter presses the default one.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        btCancel->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmInput::ledEnter(TLabeledEdit *led)
{
    Speak(FocusPhrases::Editor + led->EditLabel()->text(), true);
    if (!led->masked())
        Speak(led->text(), false);
}

void TfrmInput::ledKeyPress(QChar key)
{
    const char16_t c = key.unicode();
    // Backspace, carriage return and the null character are not spoken.
    if (c == 8 || c == 13 || c == 0)
        return;
    Speak(KeyCharToSpeech(key), true);
}

void TfrmInput::btEnter(QPushButton *button)
{
    Speak(FocusPhrases::Button + button->text(), true);
}
