#pragma once
#include <QObject>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

// Raised when the timer cannot read its capabilities or cannot start an event.
class EMMTimerError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Handed to the event unchanged: one event one delay after the start, or one every delay.
enum TMMEventMode { mmeOneShort = 0, mmePeriodic = 1 };

class TMMTimer;
// Runs on the timer's own thread, never on the interface thread.
using TMMTimerEvent = std::function<void(TMMTimer *Sender)>;

// Calls its handler at a fixed interval on a thread of its own. Every effective change of a
// property restarts the event, so the next call comes one full delay after the change.
// Nothing is synchronised with the interface thread: a handler that touches windows must
// hand the work over (for instance with a queued QMetaObject::invokeMethod). A handler must
// not wait for the thread that stops the timer, since stopping waits for a running handler.
class TMMTimer : public QObject
{
    Q_OBJECT
public:
    explicit TMMTimer(QObject *AOwner = nullptr);
    ~TMMTimer() override;

    bool Enabled() const;
    void SetEnabled(bool Value);
    int Delay() const;
    void SetDelay(int Value);
    int Resolution() const;
    void SetResolution(int Value);
    TMMEventMode Mode() const;
    void SetMode(TMMEventMode Value);
    TMMTimerEvent OnTimer() const;
    // Restarts the event even when the handler is the one already set.
    void SetOnTimer(TMMTimerEvent Value);

    unsigned MinPeriod() const { return FMinPeriod; }
    unsigned MaxPeriod() const { return FMaxPeriod; }

    // Identifier of the running event; 0 when none runs. A restart gives a new identifier.
    // In one-shot mode it keeps its value after the single call, until the next restart.
    unsigned TimerID() const;

private:
    struct Event;  // one started event: its thread and its stop signal
    struct Joiner; // joins a stopped event when leaving a setter

    template <typename T> void Assign(T &Field, T Value);

    // Stops the running event (handing it back in Stopped, to be joined once the lock is
    // released) and starts a new one when the timer may run.
    void UpdateTimer(std::shared_ptr<Event> &Stopped);
    // Waits for a stopped event's thread to end (not when called on that very thread).
    static void Finish(const std::shared_ptr<Event> &Ev);

    unsigned FMinPeriod = 0;
    unsigned FMaxPeriod = 0;
    int FDelay = 1000;
    int FResolution = 100;
    unsigned FTimerID = 0;
    TMMEventMode FEventMode = mmePeriodic;
    TMMTimerEvent FonTimer;
    bool FEnabled = true;

    mutable std::mutex FLock;
    std::shared_ptr<Event> FEvent;
};
