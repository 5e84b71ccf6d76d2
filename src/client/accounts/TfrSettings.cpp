/*
 * Shows one check box for automatic sign-in and keeps it in step with AutoLoginStore. The
 * constructor loads the stored flag, Save writes it with the session's login and password digest,
 * and Cancel reloads the stored value before closing. The global SettingsLoadedOnce keeps the very
 * first load's change of the box from being announced, because toggled is connected before load
 * runs.
 */
#include "accounts/TfrSettings.h"

#include "accounts/AccountText.h"
#include "accounts/AutoLoginStore.h"
#include "speech/FocusPhrases.h"
#include "speech/Speech.h"
#include "speech/SpokenMessageDlg.h"
#include "startup/Session.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

bool SettingsLoadedOnce = false;

TfrSettings::TfrSettings(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frSettings"));
    setWindowTitle(QStringLiteral("Настройки программы"));
    btOK = new QPushButton(QStringLiteral("Сохранить"), this);
    btCancel = new QPushButton(QStringLiteral("Отмена"), this);
    chAutoLogin = new QCheckBox(QStringLiteral("Автоматическая авторизация "), this);
    btOK->setDefault(true);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(chAutoLogin);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(btOK, btCancel);
    setTabOrder(btCancel, chAutoLogin);
    // OK gets the initial focus although the check box comes first in the layout; Tab then moves
    // through OK, Cancel and the box.
    btOK->setFocus();

    // This is connected before load(), so a stored value that changes the box fires toggled during
    // construction; chAutoLoginClick checks SettingsLoadedOnce to stay quiet that first time.
    connect(chAutoLogin, &QCheckBox::toggled, this, [this] { chAutoLoginClick(); });
    WhenFocused(chAutoLogin, [this] { chAutoLoginEnter(); });
    for (QPushButton *b : {btOK, btCancel})
        WhenFocused(b, [this, b] { btEnter(b); });
    // Save writes first and closes afterwards, so the store already holds the new flag when exec()
    // returns.
    connect(btOK, &QPushButton::clicked, this, [this] {
        btOKClick();
        done(mrOk);
    });
    connect(btCancel, &QPushButton::clicked, this, [this] {
        btCancelClick();
        done(mrCancel);
    });

    // FormCreate
    load();
}

void TfrSettings::load()
{
    {
        AutoLoginStore store;
        // A change of state here counts as a click (toggled runs chAutoLoginClick).
        if (store.HasAutoLogin())
            chAutoLogin->setChecked(store.AutoLogin());
    }
    SettingsLoadedOnce = true;
}

void TfrSettings::btOKClick()
{
    AutoLoginStore store;
    store.WriteGroup(chAutoLogin->isChecked(), SessionLogin, SessionPasswordHash);
}

void TfrSettings::btCancelClick()
{
    // Cancel puts the box back to the stored flag; after the first load, this revert is announced
    // through toggled.
    load();
}

void TfrSettings::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        btCancel->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrSettings::chAutoLoginClick()
{
    // Only the first window's initial load is silent; the flag is never reset, so loads in later
    // windows and Cancel reloads are announced.
    if (!SettingsLoadedOnce)
        return;
    Speak(FocusPhrases::CheckBox + chAutoLogin->text()
              + (chAutoLogin->isChecked() ? FocusPhrases::Checked : FocusPhrases::Unchecked),
          true);
}

void TfrSettings::chAutoLoginEnter()
{
    StopSpeaking();
    Speak(FocusPhrases::CheckBox + chAutoLogin->text(), true);
    Speak(chAutoLogin->isChecked() ? FocusPhrases::Checked : FocusPhrases::Unchecked, false);
}

void TfrSettings::btEnter(QPushButton *button)
{
    StopSpeaking();
    Speak(FocusPhrases::Button + button->text(), true);
}
