#include "startup/Session.h"
#include "startup/StartupParts.h"

#include <QMessageBox>

// Placeholder until the login window exists: nobody can sign in yet.
bool SignIn()
{
    QMessageBox box(QMessageBox::Information, ApplicationTitle,
                    QStringLiteral("Вход в игру ещё не готов."), QMessageBox::Cancel);
    box.exec();
    return false;
}
