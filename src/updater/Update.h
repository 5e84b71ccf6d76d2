#pragma once

#include <QString>

// How the download session reaches the network.
enum TConnectType { ctDirect, ctProxy, ctDefault };

// Outcome of one download.
enum TCopyResult { crSuccess, crWasError, crCancel };

// Stage of the download worker; each one is shown in the progress dialog.
enum TReadStatus { rsConnect, rsRequest, rsRead, rsClose };

// The dialog's text for a worker stage.
QString ReadStatusText(TReadStatus status);

// Fetches URL into FileName behind a modal progress dialog; returns once the
// transfer has ended or been stopped.
TCopyResult DownloadFile(const QString &URL, const QString &FileName, TConnectType ConnectType,
                         const QString &Proxy);
