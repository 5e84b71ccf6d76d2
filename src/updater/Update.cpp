/*
 * Maps worker stages to status text and runs one download by filling a fresh TUpdateForm and
 * showing it modally; the dialog's FResult is the outcome.
 */
#include "Update.h"

#include "UpdateForm.h"

#include <memory>

QString ReadStatusText(TReadStatus status)
{
    switch (status) {
    case rsConnect:
        return QStringLiteral("Соединение");
    case rsRequest:
        return QStringLiteral("Отправка запроса");
    case rsRead:
        return QStringLiteral("Загрузка...");
    case rsClose:
        return QStringLiteral("Завершение соединения");
    }
    return QString();
}

TCopyResult DownloadFile(const QString &URL, const QString &FileName, TConnectType ConnectType,
                         const QString &Proxy)
{
    // Destroyed on return, after ShowModal has already stopped the worker.
    auto form = std::make_unique<TUpdateForm>(nullptr);
    form->FURL = URL;
    form->FFileName = FileName;
    form->FConnectType = ConnectType;
    form->FProxy = Proxy;
    form->ShowModal();
    return form->FResult;
}
