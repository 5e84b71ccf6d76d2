#include "ui/TMMTimer.h"

#include <atomic>
#include <chrono>
#include <system_error>

namespace {

using Clock = std::chrono::steady_clock;

// The periods this timer accepts, in milliseconds.
constexpr unsigned kMinPeriod = 1;
constexpr unsigned kMaxPeriod = 1000000;

std::atomic<unsigned> NextTimerID{1};

unsigned NewTimerID()
{
    unsigned id = NextTimerID.fetch_add(1);
    if (id == 0) // wrapped: 0 means "no event"
        id = NextTimerID.fetch_add(1);
    return id;
}

} // namespace

struct TMMTimer::Event
{
    std::mutex m;
    std::condition_variable cv;
    bool stopped = false;
    std::thread thread;
};

TMMTimer::TMMTimer(QObject *AOwner) : QObject(AOwner)
{
    // A clock coarser than a millisecond cannot serve millisecond periods.
    if (std::chrono::duration<double, std::milli>(Clock::duration(1)).count() > 1.0)
        throw EMMTimerError("Can't get DevCaps for MMTimer");
    FMinPeriod = kMinPeriod;
    FMaxPeriod = kMaxPeriod;
}

TMMTimer::~TMMTimer()
{
    std::shared_ptr<Event> stopped;
    {
        std::lock_guard<std::mutex> g(FLock);
        FEnabled = false;
        UpdateTimer(stopped); // cannot start anything: disabled
    }
    Finish(stopped);
}

bool TMMTimer::Enabled() const
{
    std::lock_guard<std::mutex> g(FLock);
    return FEnabled;
}

int TMMTimer::Delay() const
{
    std::lock_guard<std::mutex> g(FLock);
    return FDelay;
}

int TMMTimer::Resolution() const
{
    std::lock_guard<std::mutex> g(FLock);
    return FResolution;
}

TMMEventMode TMMTimer::Mode() const
{
    std::lock_guard<std::mutex> g(FLock);
    return FEventMode;
}

TMMTimerEvent TMMTimer::OnTimer() const
{
    std::lock_guard<std::mutex> g(FLock);
    return FonTimer;
}

unsigned TMMTimer::TimerID() const
{
    std::lock_guard<std::mutex> g(FLock);
    return FTimerID;
}

// Joins a stopped event once the component's lock is released, also when starting the new
// event throws: a handler still running may itself be waiting for that lock.
struct TMMTimer::Joiner
{
    std::shared_ptr<Event> &ev;
    ~Joiner() { Finish(ev); }
};

template <typename T> void TMMTimer::Assign(T &Field, T Value)
{
    std::shared_ptr<Event> stopped;
    Joiner joiner{stopped};
    std::lock_guard<std::mutex> g(FLock);
    if (Value == Field)
        return;
    Field = Value;
    UpdateTimer(stopped);
}

void TMMTimer::SetEnabled(bool Value) { Assign(FEnabled, Value); }
void TMMTimer::SetDelay(int Value) { Assign(FDelay, Value); }
void TMMTimer::SetResolution(int Value) { Assign(FResolution, Value); }
void TMMTimer::SetMode(TMMEventMode Value) { Assign(FEventMode, Value); }

void TMMTimer::SetOnTimer(TMMTimerEvent Value)
{
    std::shared_ptr<Event> stopped;
    Joiner joiner{stopped};
    std::lock_guard<std::mutex> g(FLock);
    FonTimer = std::move(Value);
    UpdateTimer(stopped);
}

void TMMTimer::UpdateTimer(std::shared_ptr<Event> &Stopped)
{
    if (FTimerID != 0) {
        Stopped = std::move(FEvent);
        FEvent.reset();
        if (Stopped) {
            {
                std::lock_guard<std::mutex> l(Stopped->m);
                Stopped->stopped = true;
            }
            Stopped->cv.notify_all();
        }
        FTimerID = 0;
    }
    if (FDelay == 0 || !FEnabled || !FonTimer)
        return;
    // The delay is handed over as an unsigned value, so a negative one counts as too long.
    const unsigned delay = static_cast<unsigned>(FDelay);
    if (delay < FMinPeriod || delay > FMaxPeriod)
        throw EMMTimerError("Can't start multimedia timer");

    auto ev = std::make_shared<Event>();
    // The event keeps its own copy of the handler: every change of the handler restarts it,
    // so the copy is always the current one and the thread never reads the field.
    TMMTimerEvent handler = FonTimer;
    const TMMEventMode mode = FEventMode;
    const auto period = std::chrono::milliseconds(delay);
    try {
        ev->thread = std::thread([ev, handler, mode, period, sender = this] {
            auto next = Clock::now() + period;
            std::unique_lock<std::mutex> l(ev->m);
            for (;;) {
                if (ev->cv.wait_until(l, next, [&] { return ev->stopped; }))
                    return;
                l.unlock();
                try {
                    handler(sender);
                } catch (...) {
                    // Nobody on this thread could report it; the next event still comes.
                }
                l.lock();
                if (ev->stopped || mode == mmeOneShort)
                    return;
                // Stay on the original beat; events missed under load are dropped, not bunched.
                const auto now = Clock::now();
                next += period;
                while (next <= now)
                    next += period;
            }
        });
    } catch (const std::system_error &) {
        throw EMMTimerError("Can't start multimedia timer");
    }
    FEvent = std::move(ev);
    FTimerID = NewTimerID();
}

void TMMTimer::Finish(const std::shared_ptr<Event> &Ev)
{
    if (!Ev || !Ev->thread.joinable())
        return;
    // A handler that stops its own timer cannot wait for itself; its thread ends on its own
    // once the handler returns, without touching the component again.
    if (Ev->thread.get_id() == std::this_thread::get_id())
        Ev->thread.detach();
    else
        Ev->thread.join();
}
