#pragma once

#include "Update.h"

#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

class THttpSession;
class TUpdateForm;

// The download worker of a TUpdateForm: reads the dialog's URL into its file and
// reports the stages and the progress to the dialog.
class THttpReaderThread : public QThread
{
    Q_OBJECT

public:
    // Opens the session and starts the worker at once.
    explicit THttpReaderThread(TUpdateForm *UpdateForm);
    // Stops the worker, interrupting a pending network call, and waits for it.
    ~THttpReaderThread() override;

protected:
    void run() override;

private:
    void Execute();
    void WorkerFinished();
    void SetStatus(TReadStatus stage);
    void UpdateStatusText();
    bool UpdateProgress();
    // Runs call on the dialog's thread and waits for it.
    void Synchronize(const std::function<void()> &call);

    TUpdateForm *FUpdateForm;
    TReadStatus FStatus = rsConnect;
    qint64 FReaded = 0;
    std::unique_ptr<THttpSession> FSessionOwner;
    std::atomic<THttpSession *> hSession{nullptr};
};
