/*
 * Shows errors in a plain message box. ReportUncaught picks the text by exception type and drops
 * EAbort, which was already reported.
 */
#include "DbErrors.h"

#include "startup/Session.h"

#include <QApplication>
#include <QMessageBox>

void ShowPlainMessage(const QString &text)
{
    // Parented to the active window, if there is one, so the box stays in front of it.
    QMessageBox box(QMessageBox::NoIcon, ApplicationTitle, text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

void ReportUncaught(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const EAbort &) {
    } catch (const EDatabaseError &e) {
        ShowPlainMessage(e.Message());
    } catch (const EConfigError &e) {
        ShowPlainMessage(e.Message());
    } catch (const std::exception &e) {
        ShowPlainMessage(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowPlainMessage(QStringLiteral("Unknown error"));
    }
}
