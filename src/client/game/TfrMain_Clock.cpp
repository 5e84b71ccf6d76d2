/*
 * Runs the round clock and the blocking pause. Each MMTimer1 tick counts FTimeLevel down by one
 * second and redraws the LCD through SetILedTimer. Timer1 separately watches for zero and then
 * moves the game to gEndTime. TimeLeftSpeech turns the displayed "mm:ss" back into a Russian
 * phrase for the voice. Pause and FlushKeyboardInput drive the event loop by hand: the window
 * keeps working while answers are blocked or queued key presses are dropped.
 */
#include "game/TfrMain.h"

#include "speech/Speech.h"
#include "store/DbErrors.h"
#include "ui/TMMTimer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLCDNumber>
#include <QThread>

namespace {
// Shared by every window; SetPauseSecondLength clamps it at zero.
int pauseSecondMs = 1000;

// Swallows key events while the pending ones are drained.
class KeyEater : public QObject {
protected:
    // Returning true consumes the event so no widget sees it; every other event passes on.
    bool eventFilter(QObject *, QEvent *e) override
    {
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
            return true;
        default:
            return false;
        }
    }
};
}

QString TfrMain::ClockText(int seconds)
{
    // Negative input shows as 00:00; 125 gives "02:05".
    const int s = qMax(0, seconds);
    return QStringLiteral("%1:%2").arg(s / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}

void TfrMain::SetILedTimer(int value)
{
    FTimeLevel = qMax(0, value);
    FLedText = ClockText(FTimeLevel);
    // At least five digits for "mm:ss"; 6000 seconds gives "100:00", six characters, and the
    // display widens to fit.
    RzLEDTimer->setDigitCount(qMax(5, int(FLedText.size())));
    RzLEDTimer->display(FLedText);
}

void TfrMain::SetMTimerEnabled(bool on)
{
    FMTimerEnabled = on;
    MMTimer1->SetEnabled(on);
    // Switching the clock off leaves the zero check watching.
    if (on && !Timer1.isActive())
        Timer1.start();
}

void TfrMain::MMTimer1Timer()
{
    // A tick queued before the clock stopped is dropped.
    if (!FMTimerEnabled)
        return;
    // Stops at zero instead of going negative; the second check also stops a clock that was
    // enabled while already at zero.
    if (FTimeLevel > 0)
        SetILedTimer(FTimeLevel - 1);
    if (FTimeLevel <= 0)
        SetMTimerEnabled(false);
}

void TfrMain::Timer1Timer()
{
    // Acts only once the clock reads zero; Timer1 is stopped before the state change, so its later
    // ticks do nothing until SetMTimerEnabled starts it again.
    if (FTimeLevel != 0 || FEnded)
        return;
    Timer1.stop();
    SetStGame(gEndTime);
}

QString TfrMain::SufMinToStrPadegh(int iMin)
{
    if (iMin == 1)
        return QStringLiteral("минута ");
    if (iMin >= 2 && iMin <= 4)
        return QStringLiteral("минуты ");
    // Callers pass only the last digit, so 0..9 arrive; any other value gives an empty suffix.
    if (iMin == 0 || (iMin >= 5 && iMin <= 9))
        return QStringLiteral("минут ");
    return QString();
}

QString TfrMain::SufSecToStrPadegh(int iSec)
{
    if (iSec == 1)
        return QStringLiteral("секунда ");
    if (iSec >= 2 && iSec <= 4)
        return QStringLiteral("секунды ");
    if (iSec == 0 || (iSec >= 5 && iSec <= 9))
        return QStringLiteral("секунд ");
    return QString();
}

QString TfrMain::TimeLeftSpeech(const QString &displayText)
{
    // Assumes two-digit minutes at positions 0-1 and seconds at 3-4: "03:07" gives m=3, s=7 and
    // "...3минуты 7секунд ", with each suffix placed right after its number.
    const int m = displayText.mid(0, 2).toInt();
    const int s = displayText.mid(3, 2).toInt();
    return QStringLiteral("До конца тура осталось. ") + QString::number(m) + SufMinToStrPadegh(m % 10)
        + QString::number(s) + SufSecToStrPadegh(s % 10);
}

void TfrMain::SpeakTimeLeft()
{
    Speak(TimeLeftText(), true);
}

void TfrMain::SetPauseSecondLength(int ms)
{
    pauseSecondMs = qMax(0, ms);
}

int TfrMain::PauseSecondLength()
{
    return pauseSecondMs;
}

void TfrMain::Pause(int seconds)
{
    // The local Reset clears the flag on every exit, including an exception thrown by an event
    // handled inside the loop.
    FPauseActive = true;
    struct Reset {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{FPauseActive};
    // A monotonic clock: a pause across midnight still ends on time.
    QElapsedTimer elapsed;
    elapsed.start();
    // Three seconds at the default 1000 ms give 3000 ms; a length of zero returns at once.
    const qint64 length = qint64(seconds) * pauseSecondMs;
    while (elapsed.elapsed() < length) {
        // Handles pending events every 10 ms, so the window repaints and the clock keeps ticking
        // while the caller waits.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::msleep(10);
    }
}

void TfrMain::FlushKeyboardInput()
{
    // A null receiver removes the queued key events of every object.
    for (QEvent::Type t : {QEvent::KeyPress, QEvent::KeyRelease, QEvent::ShortcutOverride})
        QCoreApplication::removePostedEvents(nullptr, t);
    // Key input already read from the window system is delivered into the filter and lost;
    // timers are left for later.
    KeyEater eater;
    QCoreApplication::instance()->installEventFilter(&eater);
    QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers);
    // The filter lives on the stack and must be removed before it goes out of scope.
    QCoreApplication::instance()->removeEventFilter(&eater);
}
