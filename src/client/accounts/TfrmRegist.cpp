/*
 * Registers a player. Four labeled edits collect name, surname, address and password. Save inserts
 * a users row with the lowercased address and the password's digest, and closes with mrOk only
 * when the insert succeeds. Focus and typed characters are announced as in the other account
 * windows, but the password edit is never spoken.
 */
#include "accounts/TfrmRegist.h"

#include "accounts/AccountText.h"
#include "accounts/TLabeledEdit.h"
#include "accounts/TfrmInput.h"
#include "speech/FocusPhrases.h"
#include "speech/Speech.h"
#include "speech/SpokenMessageDlg.h"
#include "speech/SpokenText.h"
#include "store/DbErrors.h"
#include "store/TDataModule1.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TfrmRegist::TfrmRegist(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmRegist"));
    setWindowTitle(QStringLiteral("Регистрация игрока"));
    Label1 = new QLabel(QStringLiteral("Регистрация игрока"), this);
    ledName = new TLabeledEdit(QStringLiteral("Имя"), this);
    ledSurname = new TLabeledEdit(QStringLiteral("Фамилия"), this);
    ledLogin = new TLabeledEdit(QStringLiteral("E-mail"), this);
    ledLogin->Edit()->setToolTip(QStringLiteral("Введите адрес электронной почты"));
    ledPass = new TLabeledEdit(QStringLiteral("Пароль"), this);
    ledPass->setMasked(true);
    btOK = new QPushButton(QStringLiteral("Сохранить"), this);
    btCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btOK->setDefault(true);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    for (TLabeledEdit *led : {ledName, ledSurname, ledLogin, ledPass})
        layout->addWidget(led);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(ledName->Edit(), ledSurname->Edit());
    setTabOrder(ledSurname->Edit(), ledLogin->Edit());
    setTabOrder(ledLogin->Edit(), ledPass->Edit());
    setTabOrder(ledPass->Edit(), btOK);
    setTabOrder(btOK, btCancel);

    for (TLabeledEdit *led : {ledName, ledSurname, ledLogin, ledPass})
        connect(led, &TLabeledEdit::entered, this, [this, led] { ledEnter(led); });
    // The password edit is left out so that masked input is not spoken.
    for (TLabeledEdit *led : {ledName, ledSurname, ledLogin})
        connect(led, &TLabeledEdit::keyTyped, this, [this](QChar key) { ledKeyPress(key); });
    for (QPushButton *b : {btOK, btCancel})
        WhenFocused(b, [this, b] { btEnter(b); });

    // Save may throw, so it runs inside RunGuarded; Cancel goes to btCancelClick, which Escape
    // also reaches by clicking Cancel.
    connect(btOK, &QPushButton::clicked, this, [this] { RunGuarded([this] { btOKClick(); }); });
    connect(btCancel, &QPushButton::clicked, this, [this] { btCancelClick(); });
}

void TfrmRegist::btOKClick()
{
    const QString caption = QStringLiteral("Сохранение записи.");
    const QString login = TrimText(ledLogin->text());
    // The checks after trimming match recovery: the address must be present and pass
    // TfrmInput::ValidEmail, and the password must not be blank.
    if (login.isEmpty()) {
        SpokenMessageDlg(this, QStringLiteral("Отсутствует адрес электронной почты! Запись не может быть сохранена!"), caption, mbOK);
        return;
    }
    if (!TfrmInput::ValidEmail(login)) {
        SpokenMessageDlg(this, QStringLiteral("Адрес электронной почты указан неверно! Запись не может быть сохранена!"), caption, mbOK);
        return;
    }
    if (TrimText(ledPass->text()).isEmpty()) {
        SpokenMessageDlg(this, QStringLiteral("Отсутствует пароль! Запись не может быть сохранена!"), caption, mbOK);
        return;
    }
    TQuery &q = DataModule1->QueryQuery;
    // The error event recognises a duplicate account by the text's beginning "INSERT INTO users ".
    const bool inserted = RunWrite([&] {
        q.Close();
        q.SetSQL({QStringLiteral("INSERT INTO users (loginEmail, "), QStringLiteral("password, name, surname)"),
                  QStringLiteral("VALUES (:Login, :Password, :Name, :Surname)")});
        // Lowercasing here is what lets the sign-in window's lowercased lookup find the account,
        // whatever case the user types.
        q.BindString(QStringLiteral("Login"), LowerText(login));
        // The digest is taken from the untrimmed password, as sign-in does, so any blanks around
        // it must be typed the same way later.
        q.BindString(QStringLiteral("Password"), TDataModule1::md5(ledPass->text()));
        // Name and surname are trimmed and may be empty; only the address and password are
        // required.
        q.BindString(QStringLiteral("Name"), TrimText(ledName->text()));
        q.BindString(QStringLiteral("Surname"), TrimText(ledSurname->text()));
        q.Execute();
    });
    // On a failed write the window stays open with its fields intact, so the user can correct
    // them.
    if (inserted)
        done(mrOk);
}

void TfrmRegist::btCancelClick()
{
    done(mrCancel);
}

void TfrmRegist::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        Speak(Label1->text(), true);
}

void TfrmRegist::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        btCancel->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmRegist::ledEnter(TLabeledEdit *led)
{
    // Pending speech is cut off first so the field's label follows focus at once.
    StopSpeaking();
    Speak(FocusPhrases::Editor + led->EditLabel()->text(), true);
    if (!led->masked())
        Speak(led->text(), false);
}

void TfrmRegist::ledKeyPress(QChar key)
{
    const char16_t c = key.unicode();
    if (c == 8 || c == 13 || c == 0)
        return;
    Speak(KeyCharToSpeech(key), true);
}

void TfrmRegist::btEnter(QPushButton *button)
{
    StopSpeaking();
    Speak(FocusPhrases::Button + button->text(), true);
}
