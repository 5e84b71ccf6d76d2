#include "UMainUpdater.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral(NOCTAVEL_UPDATER_FILE_VERSION));
    // The main window stays hidden; the flow itself says when the program ends.
    QApplication::setQuitOnLastWindowClosed(false);

    TFormUpdater FormUpdater;
    QObject::connect(&FormUpdater, &TFormUpdater::TerminationRequested, &app,
                     &QCoreApplication::quit, Qt::QueuedConnection);
    return app.exec();
}
