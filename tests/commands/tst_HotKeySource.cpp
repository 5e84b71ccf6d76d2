#include "game/HotKeySource.h"

#include "ForeignWindow.h"
#include "speech/RecordingEngine.h"
#include "speech/Speech.h"

#include <QtTest>
#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QVBoxLayout>

// The keys the main window registers, as (identifier, modifiers, key).
struct HotKeyDef
{
    int id;
    Qt::KeyboardModifiers modifiers;
    int key;
};
static const HotKeyDef kGameKeys[] = {
    {1034, Qt::ControlModifier, Qt::Key_Space}, {1025, Qt::NoModifier, Qt::Key_1},
    {1026, Qt::NoModifier, Qt::Key_2},          {1027, Qt::NoModifier, Qt::Key_3},
    {1028, Qt::NoModifier, Qt::Key_4},
};

static bool RegisterGameKeys(HotKeySource &source)
{
    bool all = true;
    for (const HotKeyDef &d : kGameKeys)
        all = source.RegisterHotKey(d.id, d.modifiers, d.key) && all;
    return all;
}

static QList<int> Ids(const QSignalSpy &spy)
{
    QList<int> ids;
    for (const QList<QVariant> &args : spy)
        ids << args.at(0).toInt();
    return ids;
}

// The hot keys through X11 key grabs, seen from another program that has the focus, and the
// in-application fallback. Runs once on the X server and once offscreen (where the X11 cases
// do not apply).
class TestHotKeySource : public QObject
{
    Q_OBJECT

    bool onX11() const { return QGuiApplication::platformName() == QLatin1String("xcb"); }

private slots:
    // On X11 the keys are system-wide and nothing is said; elsewhere the player is told once.
    void sourceFollowsPlatform()
    {
        RecordingSpeech speech;
        auto first = CreateHotKeySource();
        auto second = CreateHotKeySource();
        QVERIFY(first && second);
        QCOMPARE(first->SystemWide(), onX11());
        QCOMPARE(speech.spoken(), onX11() ? QStringList() : QStringList{HotKeysLocalNotice});
        QVERIFY(RegisterGameKeys(*first));
        for (const HotKeyDef &d : kGameKeys)
            QVERIFY(first->IsRegistered(d.id));
    }

    void keyTakenFromFocusedProgram_data()
    {
        QTest::addColumn<QString>("lock");  // a lock key switched on first, or empty
        QTest::addColumn<QString>("press"); // xdotool's name of the key combination
        QTest::addColumn<int>("id");
        QTest::newRow("digit 3") << "" << "3" << 1027;
        QTest::newRow("digit 1") << "" << "1" << 1025;
        QTest::newRow("digit 4 with Caps Lock on") << "Caps_Lock" << "4" << 1028;
        QTest::newRow("digit 2 with Num Lock on") << "Num_Lock" << "2" << 1026;
        QTest::newRow("Ctrl+Space") << "" << "ctrl+space" << 1034;
        QTest::newRow("Ctrl+Space with both locks on") << "Caps_Lock Num_Lock" << "ctrl+space" << 1034;
    }
    void keyTakenFromFocusedProgram()
    {
        if (!onX11())
            QSKIP("needs the X server");
        QFETCH(QString, lock);
        QFETCH(QString, press);
        QFETCH(int, id);
        auto source = CreateX11HotKeySource();
        QVERIFY(source);
        QVERIFY(RegisterGameKeys(*source));
        QSignalSpy spy(source.get(), &HotKeySource::WMHotKey);
        ForeignWindow other;
        QVERIFY(other.ok());
        const QStringList locks = lock.split(' ', Qt::SkipEmptyParts);
        for (const QString &l : locks)
            QVERIFY(ForeignWindow::xdotool({"key", l}));

        QVERIFY(ForeignWindow::xdotool({"key", press}));
        // A key nobody holds, so the other program's report shows what reached it.
        QVERIFY(ForeignWindow::xdotool({"key", "7"}));
        QTRY_COMPARE_WITH_TIMEOUT(other.text(), QStringLiteral("7"), 10000);
        QTRY_COMPARE(Ids(spy), QList<int>{id});

        for (const QString &l : locks) // back off for the next case
            QVERIFY(ForeignWindow::xdotool({"key", l}));
    }

    // Released keys go back to the focused program.
    void releasedKeyReachesFocusedProgram_data()
    {
        QTest::addColumn<bool>("destroy"); // release by destroying the source instead
        QTest::newRow("unregistered") << false;
        QTest::newRow("source destroyed") << true;
    }
    void releasedKeyReachesFocusedProgram()
    {
        if (!onX11())
            QSKIP("needs the X server");
        QFETCH(bool, destroy);
        auto source = CreateX11HotKeySource();
        QVERIFY(RegisterGameKeys(*source));
        QSignalSpy spy(source.get(), &HotKeySource::WMHotKey);
        ForeignWindow other;
        QVERIFY(other.ok());
        if (destroy) {
            source.reset();
        } else {
            source->UnregisterHotKey(1027);
            QVERIFY(!source->IsRegistered(1027));
        }
        QVERIFY(ForeignWindow::xdotool({"key", "3"}));
        QTRY_COMPARE_WITH_TIMEOUT(other.text(), QStringLiteral("3"), 10000);
        if (!destroy) {
            // The others stay.
            QVERIFY(ForeignWindow::xdotool({"key", "4"}));
            QTRY_COMPARE(Ids(spy), QList<int>{1028});
            QCOMPARE(other.text(), QStringLiteral("3"));
        }
    }

    // A combination another program holds cannot be registered; the others can.
    void combinationTakenByAnotherProgram()
    {
        if (!onX11())
            QSKIP("needs the X server");
        ForeignWindow other({"--grab"});
        QVERIFY(other.ok());
        QVERIFY(other.lines().contains("grab:1"));
        auto source = CreateX11HotKeySource();
        QSignalSpy spy(source.get(), &HotKeySource::WMHotKey);
        QVERIFY(!source->RegisterHotKey(1027, Qt::NoModifier, Qt::Key_3));
        QVERIFY(!source->IsRegistered(1027));
        QVERIFY(source->RegisterHotKey(1028, Qt::NoModifier, Qt::Key_4));
        QVERIFY(ForeignWindow::xdotool({"key", "3"}));
        QVERIFY(ForeignWindow::xdotool({"key", "4"}));
        QTRY_COMPARE(Ids(spy), QList<int>{1028});
        QTRY_VERIFY(other.lines().contains("hotkey:7"));
        QCOMPARE(other.text(), QString());
    }

    // The fallback takes the keys from the program's own windows only, before any widget.
    void applicationKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("id");      // 0: not a hot key
        QTest::addColumn<QString>("typed"); // what reaches the edit
        QTest::newRow("digit 3") << int(Qt::Key_3) << int(Qt::NoModifier) << 1027 << "";
        QTest::newRow("Ctrl+Space") << int(Qt::Key_Space) << int(Qt::ControlModifier) << 1034 << "";
        QTest::newRow("keypad 3 is another key") << int(Qt::Key_3) << int(Qt::KeypadModifier) << 0 << "3";
        QTest::newRow("digit 5") << int(Qt::Key_5) << int(Qt::NoModifier) << 0 << "5";
        QTest::newRow("Shift+Space") << int(Qt::Key_Space) << int(Qt::ShiftModifier) << 0 << " ";
    }
    void applicationKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, id);
        QFETCH(QString, typed);
        auto source = CreateApplicationHotKeySource();
        QVERIFY(!source->SystemWide());
        QVERIFY(RegisterGameKeys(*source));
        QSignalSpy spy(source.get(), &HotKeySource::WMHotKey);
        QWidget window;
        auto *edit = new QLineEdit(&window);
        (new QVBoxLayout(&window))->addWidget(edit);
        window.show();
        edit->setFocus();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::keyClick(edit, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCoreApplication::processEvents();
        QCOMPARE(edit->text(), typed);
        QCOMPARE(Ids(spy), id ? QList<int>{id} : QList<int>{});
        source->UnregisterHotKey(1027);
        QVERIFY(!source->IsRegistered(1027));
    }
};

QTEST_MAIN(TestHotKeySource)
#include "tst_HotKeySource.moc"
