/*
 * Runs the client's start sequence: load the settings into the data module, connect and check the
 * version, create the speech owner, sign in, then show the main window and run the message loop.
 * Once the data module exists, every exit goes through finish, so registered objects are destroyed
 * before the exit code is returned.
 */
#include "StartUp.h"

#include "Session.h"
#include "StartupParts.h"
#include "store/DbErrors.h"
#include "store/TDataModule1.h"

#include <QApplication>
#include <QWidget>

namespace {
int finish(int exitCode)
{
    DestroyApplicationOwned();
    return exitCode;
}

// A failure that leaves the sign-in or the main window's creation ends the program.
int failedStart(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const EAbort &) {
    } catch (...) {
        ReportUncaught(std::current_exception());
    }
    return finish(1);
}
}

int RunClient(const QString &settingsFile)
{
    try {
        DataModule1 = new TDataModule1(settingsFile);
    } catch (const EConfigError &e) {
        ShowPlainMessage(e.Message());
        // Nothing is registered yet, so there is nothing to destroy.
        return 1;
    }
    RegisterApplicationOwned(DataModule1);

    if (!DataModule1->PrepareConnection())
        return finish(0);
    if (AppOutdated)
        return finish(0);

    RegisterApplicationOwned(CreateSpeechOwner());

    QWidget *mainWindow = nullptr;
    try {
        if (!SignIn())
            return finish(0);
        mainWindow = CreateMainWindow();
    } catch (...) {
        return failedStart(std::current_exception());
    }
    RegisterApplicationOwned(mainWindow);
    mainWindow->show();
    QApplication::exec();
    return finish(0);
}
