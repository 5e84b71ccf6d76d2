/*
 * Shows the sign-in form; true when ShowLogin returns false, else whether exec gives mrOk.
 */
#include "accounts/TfrmInput.h"
#include "speech/SpokenMessageDlg.h"
#include "startup/StartupParts.h"

#include <memory>

bool SignIn()
{
    auto frmInput = std::make_unique<TfrmInput>();
    if (!frmInput->ShowLogin())
        return true;
    return frmInput->exec() == mrOk;
}
