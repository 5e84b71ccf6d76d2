/*
 * Wraps event delivery so that an exception thrown by a handler is reported and the event counts
 * as unhandled.
 */
#include "TApplication.h"

#include "store/DbErrors.h"

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ReportUncaught(std::current_exception());
        return false;
    }
}
