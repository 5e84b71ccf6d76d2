/*
 * Creates the application and runs the client against connection.ini beside the executable.
 */
#include "StartUp.h"
#include "TApplication.h"
#include "store/ConnectionSettings.h"

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("NoctavelDorvan"));
    QApplication::setQuitOnLastWindowClosed(false);
    return RunClient(ConnectionSettings::DefaultFileName());
}
