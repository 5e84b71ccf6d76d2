/*
 * Tests TMMTimer, a timer that calls its handler on a thread other than the caller's. TimerID is
 * the state the tests observe: non-zero while an event runs, zero when stopped, and a different
 * value after a restart. The tests apply sequences of setter calls and check whether the timer
 * runs or restarts. They also check that calls arrive without an event loop, once in one-shot
 * mode, stop when disabled from inside the handler, and end on destruction. Counters are
 * std::atomic because handlers run on the timer's thread.
 */
#include "ui/TMMTimer.h"

#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

// Property rules of the multimedia timer and its calls on a thread of its own.
class TestTMMTimer : public QObject
{
    Q_OBJECT

private:
    static TMMTimerEvent Counting(std::atomic<int> &count)
    {
        // The handler holds a reference to count, so count must outlive any call. Each test
        // declares count before its timer, so the timer is destroyed first.
        return [&count](TMMTimer *) { ++count; };
    }

    // Applies one step such as "handler", "delay=50", "enabled=0", "mode=oneshot".
    static void Apply(TMMTimer &t, const QString &step, std::atomic<int> &count)
    {
        // Everything after the first '=' becomes the value, and steps without '=' get an empty
        // value. Any mode other than "oneshot" selects periodic.
        const QString name = step.section('=', 0, 0);
        const QString value = step.section('=', 1);
        if (name == "handler")
            t.SetOnTimer(Counting(count));
        else if (name == "nohandler")
            t.SetOnTimer(nullptr);
        else if (name == "delay")
            t.SetDelay(value.toInt());
        else if (name == "resolution")
            t.SetResolution(value.toInt());
        else if (name == "enabled")
            t.SetEnabled(value == "1");
        else if (name == "mode")
            t.SetMode(value == "oneshot" ? mmeOneShort : mmePeriodic);
        else
            QFAIL(qPrintable("unknown step " + step));
    }

private slots:
    void defaults()
    {
        TMMTimer t;
        QCOMPARE(t.Enabled(), true);
        QCOMPARE(t.Delay(), 1000);
        QCOMPARE(t.Resolution(), 100);
        QCOMPARE(t.Mode(), mmePeriodic);
        // The two period limits bound the accepted Delay; refusedDelay uses 1000001, one above the
        // maximum.
        QCOMPARE(t.MinPeriod(), 1u);
        QCOMPARE(t.MaxPeriod(), 1000000u);
        QVERIFY(!t.OnTimer());
        QCOMPARE(t.TimerID(), 0u); // no handler yet
    }

    // The timer runs only when a handler is set, Enabled is true and Delay is non-zero. Calling a
    // setter again reapplies these rules.
    void runsExactlyWhenAllowed_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("running");
        QTest::newRow("handler assigned") << QStringList{"handler"} << true;
        QTest::newRow("no handler") << QStringList{"delay=50"} << false;
        QTest::newRow("handler removed") << QStringList{"handler", "nohandler"} << false;
        QTest::newRow("delay 0") << QStringList{"handler", "delay=0"} << false;
        // Enabling again does not start a timer whose Delay is still 0.
        QTest::newRow("delay 0, enabled again") << QStringList{"delay=0", "handler", "enabled=0", "enabled=1"} << false;
        QTest::newRow("delay 0 then non-zero") << QStringList{"delay=0", "handler", "delay=40"} << true;
        // A non-zero delay does not start a disabled timer.
        QTest::newRow("delay 0 then non-zero while disabled")
            << QStringList{"enabled=0", "delay=0", "handler", "delay=40"} << false;
        QTest::newRow("disabled") << QStringList{"handler", "enabled=0"} << false;
        QTest::newRow("disabled before handler") << QStringList{"enabled=0", "handler"} << false;
        QTest::newRow("enabled again") << QStringList{"handler", "enabled=0", "enabled=1"} << true;
        QTest::newRow("shortest period") << QStringList{"delay=1", "handler"} << true;
        QTest::newRow("longest period") << QStringList{"delay=1000000", "handler"} << true;
    }
    void runsExactlyWhenAllowed()
    {
        QFETCH(QStringList, steps);
        QFETCH(bool, running);
        std::atomic<int> count{0};
        TMMTimer t;
        for (const QString &s : steps)
            Apply(t, s, count);
        // A non-zero TimerID means the timer is running.
        QCOMPARE(t.TimerID() != 0, running);
    }

    // A step on a running timer either leaves its event alone or restarts it.
    void restartOnEffectiveChange_data()
    {
        // Delay 5000 keeps the handler from firing during the check, so only TimerID shows a
        // restart. Each "same" row repeats the current value.
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("restarted");
        QTest::newRow("same Enabled") << "enabled=1" << false;
        QTest::newRow("same Delay") << "delay=5000" << false;
        QTest::newRow("same Resolution") << "resolution=100" << false;
        QTest::newRow("same Mode") << "mode=periodic" << false;
        // Assigning a handler restarts the timer, even when a handler was already set.
        QTest::newRow("same handler again") << "handler" << true;
        QTest::newRow("new Delay") << "delay=6000" << true;
        QTest::newRow("new Resolution") << "resolution=10" << true;
        QTest::newRow("new Mode") << "mode=oneshot" << true;
    }
    void restartOnEffectiveChange()
    {
        QFETCH(QString, step);
        QFETCH(bool, restarted);
        std::atomic<int> count{0};
        TMMTimer t;
        t.SetDelay(5000);
        t.SetOnTimer(Counting(count));
        const unsigned before = t.TimerID();
        QVERIFY(before != 0);
        Apply(t, step, count);
        QVERIFY(t.TimerID() != 0);
        // A restart yields a new TimerID, so comparing it with the value before tells a restart
        // from no change.
        QCOMPARE(t.TimerID() != before, restarted);
    }

    void refusedDelay_data()
    {
        QTest::addColumn<int>("delay");
        // 1000001 is one above MaxPeriod. The negative row gives a delay below MinPeriod.
        QTest::newRow("above MaxPeriod") << 1000001;
        QTest::newRow("negative") << -5;
    }
    void refusedDelay()
    {
        QFETCH(int, delay);
        std::atomic<int> count{0};
        TMMTimer t;
        t.SetDelay(50);
        t.SetOnTimer(Counting(count));
        QVERIFY(t.TimerID() != 0);
        try {
            t.SetDelay(delay);
            QFAIL("the refused delay was accepted");
        } catch (const EMMTimerError &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QString("Can't start multimedia timer"));
        }
        // A refused delay throws EMMTimerError and stops the event that was running.
        QCOMPARE(t.TimerID(), 0u);
        QCOMPARE(t.Delay(), delay); // stored, like every setter does
        // A good delay afterwards starts it again.
        t.SetDelay(20);
        QVERIFY(t.TimerID() != 0);
        // A valid delay of 20 ms must produce a call well within the 10 s limit.
        QTRY_VERIFY_WITH_TIMEOUT(count >= 1, 10000);
    }

    void callsBackRepeatedlyOnItsOwnThread()
    {
        std::atomic<int> count{0};
        std::atomic<bool> otherThread{true};
        std::atomic<TMMTimer *> sender{nullptr};
        const auto mainThread = std::this_thread::get_id();
        TMMTimer t;
        // The timer is disabled before the handler is set, so no call can happen until it is
        // enabled below.
        t.SetEnabled(false);
        t.SetDelay(10);
        t.SetOnTimer([&](TMMTimer *s) {
            // otherThread starts true and is cleared if any call runs on the test's own thread.
            if (std::this_thread::get_id() == mainThread)
                otherThread = false;
            sender = s;
            ++count;
        });
        QCOMPARE(count.load(), 0);
        t.SetEnabled(true);
        // Calls arrive without the interface thread's event loop running.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Polling with sleep_for never runs the event loop, unlike QTRY. The 20 s deadline bounds
        // the wait if calls stop.
        while (count < 5 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        QVERIFY2(count >= 5, qPrintable(QString("only %1 calls").arg(count.load())));
        QVERIFY(otherThread);
        QCOMPARE(sender.load(), &t);
    }

    void oneShotCallsOnce()
    {
        std::atomic<int> count{0};
        TMMTimer t;
        t.SetMode(mmeOneShort);
        t.SetDelay(5);
        t.SetOnTimer(Counting(count));
        QTRY_COMPARE_WITH_TIMEOUT(count.load(), 1, 10000);
        // A period is 5 ms, so 100 ms leaves room for about twenty calls.
        QTest::qWait(100); // room for a wrong second call
        QCOMPARE(count.load(), 1);
        QVERIFY(t.TimerID() != 0); // kept until the next restart
        // Disabling releases the ID kept after the single call.
        t.SetEnabled(false);
        QCOMPARE(t.TimerID(), 0u);
    }

    void stopFromInsideTheHandler()
    {
        std::atomic<int> count{0};
        std::atomic<bool> done{false};
        TMMTimer t;
        t.SetDelay(5);
        t.SetOnTimer([&](TMMTimer *s) {
            ++count;
            // Disabling from inside the handler must return without waiting on the call that is
            // running.
            s->SetEnabled(false);
            done = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(done.load(), 10000);
        QCOMPARE(t.TimerID(), 0u);
        QTest::qWait(100);
        // With a 5 ms delay, a single call after 100 ms shows the stop took effect before any
        // further call.
        QCOMPARE(count.load(), 1);
    }

    void destructionStopsTheEvent_data()
    {
        QTest::addColumn<bool>("throughOwner");
        QTest::newRow("deleted") << false;
        QTest::newRow("owner deleted") << true;
    }
    void destructionStopsTheEvent()
    {
        QFETCH(bool, throughOwner);
        std::atomic<int> count{0};
        std::atomic<bool> inHandler{false};
        auto *owner = new QObject;
        // The timer takes owner as its QObject parent, so deleting owner deletes the timer too.
        auto *t = new TMMTimer(owner);
        t->SetDelay(5);
        t->SetOnTimer([&](TMMTimer *) {
            inHandler = true;
            ++count;
            // The handler lasts 20 ms at a 5 ms period, so a delete is likely to arrive during a
            // call.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            inHandler = false;
        });
        // Waiting for two calls shows the periodic event is running before destruction.
        QTRY_VERIFY_WITH_TIMEOUT(count >= 2, 10000);
        if (throughOwner)
            delete owner;
        else
            delete t;
        // Destruction waits for a running call and no call follows it.
        QVERIFY(!inHandler);
        const int after = count;
        QTest::qWait(100);
        QCOMPARE(count.load(), after);
        // In the "deleted" row only the timer was deleted, so owner is freed here.
        if (!throughOwner)
            delete owner;
    }
};

// Only the core event loop is needed, as no widget is created.
QTEST_GUILESS_MAIN(TestTMMTimer)
#include "tst_TMMTimer.moc"
