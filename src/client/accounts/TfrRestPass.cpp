/*
 * Runs password recovery in two steps inside one modal window. The first button mails a fresh
 * random code to the typed address and stores it on the matching users row. Save then replaces the
 * stored password digest only where both the address and that code match, clearing the code as it
 * does so. Both handlers are run through RunGuarded from their buttons and write through RunWrite
 * on the shared QueryQuery, and a false result from RunWrite is read as no row changed. Focus and
 * typing in the labeled edits and buttons are turned into speech, and Escape goes through the
 * Cancel button.
 */
#include "accounts/TfrRestPass.h"

#include "accounts/AccountText.h"
#include "accounts/RecoveryMail.h"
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
#include <QPushButton>
#include <QRandomGenerator>
#include <QVBoxLayout>

TfrRestPass::TfrRestPass(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frRestPass"));
    setWindowTitle(QStringLiteral("Восстановление пароля"));
    ledLogin = new TLabeledEdit(QStringLiteral("E-mail"), this);
    ledLogin->Edit()->setToolTip(QStringLiteral("Введите адрес электронной почты"));
    btGetCodeRest = new QPushButton(QStringLiteral("Получить код восстановления"), this);
    ledCodeRestore = new TLabeledEdit(QStringLiteral("Код восстановления"), this);
    ledPass = new TLabeledEdit(QStringLiteral("Новый пароль"), this);
    ledPass->setMasked(true);
    btOK = new QPushButton(QStringLiteral("Сохранить"), this);
    btCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btOK->setDefault(true);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ledLogin);
    layout->addWidget(btGetCodeRest);
    layout->addWidget(ledCodeRestore);
    layout->addWidget(ledPass);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Tab order names each TLabeledEdit's inner edit, because focus given to the labeled widget
    // lands there; the order follows the layout from the address down to Cancel.
    setTabOrder(ledLogin->Edit(), btGetCodeRest);
    setTabOrder(btGetCodeRest, ledCodeRestore->Edit());
    setTabOrder(ledCodeRestore->Edit(), ledPass->Edit());
    setTabOrder(ledPass->Edit(), btOK);
    setTabOrder(btOK, btCancel);

    for (TLabeledEdit *led : {ledLogin, ledCodeRestore, ledPass})
        connect(led, &TLabeledEdit::entered, this, [this, led] { ledEnter(led); });
    // Only the address and code edits speak typed characters; the password edit is left out so its
    // masked input is never read aloud, just as ledEnter skips the text of a masked field.
    for (TLabeledEdit *led : {ledLogin, ledCodeRestore})
        connect(led, &TLabeledEdit::keyTyped, this, [this](QChar key) { ledKeyPress(key); });
    for (QPushButton *b : {btGetCodeRest, btOK, btCancel})
        WhenFocused(b, [this, b] { btEnter(b); });

    // Both database handlers may throw, so their clicks run inside RunGuarded; Cancel only closes
    // the dialog with mrCancel.
    connect(btGetCodeRest, &QPushButton::clicked, this, [this] { RunGuarded([this] { btGetCodeRestClick(); }); });
    connect(btOK, &QPushButton::clicked, this, [this] { RunGuarded([this] { btOKClick(); }); });
    connect(btCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

QString TfrRestPass::NewRecoveryCode()
{
    QString code;
    // bounded(77) yields 0 to 76, so each code unit lands in 48 to 124; ten draws give 77 to the
    // tenth power possible codes.
    for (int i = 0; i < 10; ++i)
        code += QChar(char16_t(48 + QRandomGenerator::system()->bounded(77)));
    return code;
}

void TfrRestPass::btGetCodeRestClick()
{
    const QString caution = QStringLiteral("Внимание!");
    const QString login = TrimText(ledLogin->text());
    // The address is trimmed before both checks, so an address made only of blanks counts as
    // missing.
    if (login.isEmpty()) {
        SpokenMessageDlg(this, QStringLiteral("Отсутствует адрес электронной почты!\r\nВведите адрес электронной почты для отправки кода восстановления."), caution, mbOK);
        return;
    }
    if (!TfrmInput::ValidEmail(login)) {
        SpokenMessageDlg(this, QStringLiteral("Адрес электронной почты указан неверно! "), caution, mbOK);
        return;
    }
    const QString code = NewRecoveryCode();
    // Mail goes out before the database is touched, so a code is also mailed to an address with no
    // account; that case shows up only as zero affected rows below.
    if (!RecoveryMail::Send(DataModule1->Settings(), login, code)) {
        SpokenMessageDlg(this, QStringLiteral("Ошибка отправки электронной почты."), caution, mbOK);
        return;
    }
    // Only the mailed code is stored: an earlier code stays valid when the mail failed.
    TQuery &q = DataModule1->QueryQuery;
    int count = 0;
    const bool ok = RunWrite([&] {
        q.Close();
        q.SetSQL({QStringLiteral("UPDATE users "), QStringLiteral("SET CodeRest= :CodeRest"),
                  QStringLiteral("WHERE loginEmail = :loginEmail ")});
        q.BindString(QStringLiteral("CodeRest"), code);
        q.BindString(QStringLiteral("loginEmail"), login);
        q.Execute();
        count = q.RowsAffected();
    });
    // A failed write is treated like no matching row, so it ends in the same not-registered
    // message.
    if (!ok)
        count = 0;
    // Every row with this address gets the code, and any count of one or more is reported as sent.
    if (count >= 1)
        SpokenMessageDlg(this, QStringLiteral("Код восттановления отправлен на электронный ящик."), QStringLiteral("Сообщение."), mbOK);
    else
        SpokenMessageDlg(this, QStringLiteral("Аккаунт с таким адресом электронной почты не зарегистрирован."), caution, mbOK);
}

void TfrRestPass::btOKClick()
{
    const QString caption = QStringLiteral("Сохранение записи.");
    const QString login = TrimText(ledLogin->text());
    if (login.isEmpty()) {
        SpokenMessageDlg(this, QStringLiteral("Ошибка сохранения! Отсутствует адрес электронной почты!"), caption, mbOK);
        return;
    }
    if (!TfrmInput::ValidEmail(login)) {
        SpokenMessageDlg(this, QStringLiteral("Ошибка сохранения! Адрес электронной почты указан неверно!"), caption, mbOK);
        return;
    }
    // The checks run in this order: address, then password, then code. The password must not be
    // blank once trimmed, though the digest below is taken from the untrimmed text.
    if (TrimText(ledPass->text()).isEmpty()) {
        SpokenMessageDlg(this, QStringLiteral("Ошибка сохранения! Отсутствует пароль!"), caption, mbOK);
        return;
    }
    const QString code = TrimText(ledCodeRestore->text());
    // An empty code is refused here, so it can never match a row whose code an earlier recovery
    // already cleared to the empty string.
    if (code.isEmpty()) {
        SpokenMessageDlg(this, QStringLiteral("Ошибка сохранения! Отсутствует код восстановления!"), caption, mbOK);
        return;
    }
    TQuery &q = DataModule1->QueryQuery;
    int count = 0;
    const bool ok = RunWrite([&] {
        q.Close();
        // Password and code change in one statement: the row is matched by address and current
        // code, and the code is emptied so the same code cannot set a password a second time.
        q.SetSQL({QStringLiteral("UPDATE users "), QStringLiteral("SET password= :password,"),
                  QStringLiteral("CodeRest= :del"),
                  QStringLiteral("WHERE (loginEmail = :loginEmail) AND (CodeRest= :CodeRest)")});
        q.BindString(QStringLiteral("CodeRest"), code);
        q.BindString(QStringLiteral("loginEmail"), login);
        // Hashed as typed, like registration and sign-in, so the same typing signs in later.
        q.BindString(QStringLiteral("password"), TfrmInput::md5(ledPass->text()));
        q.BindString(QStringLiteral("del"), QStringLiteral(""));
        q.Execute();
        count = q.RowsAffected();
    });
    if (!ok)
        count = 0;
    // On success the dialog closes with mrOk after the message; when nothing matched, the window
    // stays open for another try.
    if (count >= 1) {
        SpokenMessageDlg(this, QStringLiteral("Новый пароль сохранен."), QStringLiteral("Сообщение."), mbOK);
        done(mrOk);
    } else {
        SpokenMessageDlg(this, QStringLiteral("Ошибка сохраненя пароля. Проверьте, правильно ли заполнены поля."), QStringLiteral("Внимание!"), mbOK);
    }
}

void TfrRestPass::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as a restore, so the title is
    // spoken only when the program itself shows the dialog.
    if (!event->spontaneous())
        Speak(windowTitle(), true);
}

void TfrRestPass::keyPressEvent(QKeyEvent *event)
{
    // Escape without modifiers clicks Cancel, so closing takes the same done(mrCancel) path; other
    // keys, and Escape with modifiers, go to QDialog.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        btCancel->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrRestPass::ledEnter(TLabeledEdit *led)
{
    // The field's label is spoken first; its current text follows only for unmasked fields, so a
    // password is never read back.
    Speak(FocusPhrases::Editor + led->EditLabel()->text(), true);
    if (!led->masked())
        Speak(led->text(), false);
}

void TfrRestPass::ledKeyPress(QChar key)
{
    const char16_t c = key.unicode();
    // Backspace (8), carriage return (13) and a null character (0) are not spoken; every other
    // typed character is.
    if (c == 8 || c == 13 || c == 0)
        return;
    Speak(KeyCharToSpeech(key), true);
}

void TfrRestPass::btEnter(QPushButton *button)
{
    StopSpeaking();
    Speak(FocusPhrases::Button + button->text(), true);
}
