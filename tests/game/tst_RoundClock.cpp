/*
 * Data-driven checks of TfrMain's static helpers, none of which needs the database: ClockText
 * turns seconds into a mm:ss text, SufMinToStrPadegh and SufSecToStrPadegh choose a word form for
 * one digit, TimeLeftSpeech builds the spoken remainder from a clock text, and FlushKeyboardInput
 * is expected to discard queued key events. Each test slot has a _data companion whose rows QTest
 * runs one at a time, handing the values over through QFETCH.
 */
#include "game/TfrMain.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

// The clock's texts and the small helpers that need no server.
class TestRoundClock : public QObject {
    Q_OBJECT
private slots:
    void clockText_data();
    void clockText();
    void wordForms_data();
    void wordForms();
    void timeLeftSpeech_data();
    void timeLeftSpeech();
    void flushKeyboardInput_data();
    void flushKeyboardInput();
};

void TestRoundClock::clockText_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0 << "00:00";
    QTest::newRow("65") << 65 << "01:05";
    QTest::newRow("last two-digit") << 3599 << "59:59";
    QTest::newRow("ten minutes") << 600 << "10:00";
    // Minutes are not capped at two digits: 6000 s is 100 minutes, so the expected text is
    // "100:00".
    QTest::newRow("three minute digits") << 6000 << "100:00";
    // Negative input is expected to read as zero rather than produce a minus sign.
    QTest::newRow("negative reads as zero") << -5 << "00:00";
}

void TestRoundClock::clockText()
{
    QFETCH(int, seconds);
    QFETCH(QString, text);
    QCOMPARE(TfrMain::ClockText(seconds), text);
}

void TestRoundClock::wordForms_data()
{
    QTest::addColumn<int>("digit");
    QTest::addColumn<QString>("minutes");
    QTest::addColumn<QString>("seconds");
    // The expected forms follow the digit: 1 takes one form, 2 to 4 another, 0 and 5 to 9 a third;
    // values outside 0..9 yield an empty string, as the last two rows require.
    QTest::newRow("0") << 0 << QStringLiteral("минут ") << QStringLiteral("секунд ");
    QTest::newRow("1") << 1 << QStringLiteral("минута ") << QStringLiteral("секунда ");
    QTest::newRow("2") << 2 << QStringLiteral("минуты ") << QStringLiteral("секунды ");
    QTest::newRow("3") << 3 << QStringLiteral("минуты ") << QStringLiteral("секунды ");
    QTest::newRow("4") << 4 << QStringLiteral("минуты ") << QStringLiteral("секунды ");
    QTest::newRow("5") << 5 << QStringLiteral("минут ") << QStringLiteral("секунд ");
    QTest::newRow("9") << 9 << QStringLiteral("минут ") << QStringLiteral("секунд ");
    QTest::newRow("10 is no digit") << 10 << QString() << QString();
    QTest::newRow("negative") << -1 << QString() << QString();
}

void TestRoundClock::wordForms()
{
    QFETCH(int, digit);
    QFETCH(QString, minutes);
    QFETCH(QString, seconds);
    QCOMPARE(TfrMain::SufMinToStrPadegh(digit), minutes);
    QCOMPARE(TfrMain::SufSecToStrPadegh(digit), seconds);
}

void TestRoundClock::timeLeftSpeech_data()
{
    QTest::addColumn<int>("secondsLeft");
    QTest::addColumn<QString>("spoken");
    const QString head = QStringLiteral("До конца тура осталось. ");
    // Traces: 81 s becomes "01:21" and is spoken "1минута 21секунда", so leading zeros disappear,
    // the word form follows the last digit of each number (21 ends in 1, 14 ends in 4), and no
    // space separates number and word.
    QTest::newRow("0:00") << 0 << head + QStringLiteral("0минут 0секунд ");
    QTest::newRow("1:21") << 81 << head + QStringLiteral("1минута 21секунда ");
    QTest::newRow("12:14 by the last digit") << 734 << head + QStringLiteral("12минуты 14секунды ");
    QTest::newRow("4:05") << 245 << head + QStringLiteral("4минуты 5секунд ");
    // Ten minutes end in 0, so the form for 0 applies: "10минут".
    QTest::newRow("10:00") << 600 << head + QStringLiteral("10минут 0секунд ");
}

void TestRoundClock::timeLeftSpeech()
{
    QFETCH(int, secondsLeft);
    QFETCH(QString, spoken);
    // The speech is built from ClockText's output, not from the raw seconds, so both helpers are
    // exercised together.
    QCOMPARE(TfrMain::TimeLeftSpeech(TfrMain::ClockText(secondsLeft)), spoken);
}

void TestRoundClock::flushKeyboardInput_data()
{
    QTest::addColumn<bool>("flush");
    QTest::addColumn<QString>("typed");
    QTest::newRow("kept without flush") << false << "ab";
    QTest::newRow("dropped by flush") << true << "";
}

void TestRoundClock::flushKeyboardInput()
{
    QFETCH(bool, flush);
    QFETCH(QString, typed);
    // The line edit is shown and exposed so that posted key events are delivered to it as to a
    // real window.
    QLineEdit edit;
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    // Qt's key codes for a to z are consecutive from Qt::Key_A, so 'b' maps to Key_A + 1.
    for (const QChar c : QStringLiteral("ab")) {
        const int key = Qt::Key_A + (c.unicode() - 'a');
        // Events are posted, not sent, so they stay queued until processEvents; FlushKeyboardInput
        // runs in between and is expected to remove them before delivery.
        QCoreApplication::postEvent(&edit, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, QString(c)));
        QCoreApplication::postEvent(&edit, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, QString(c)));
    }
    if (flush)
        TfrMain::FlushKeyboardInput();
    QCoreApplication::processEvents();
    QCOMPARE(edit.text(), typed);
}

QTEST_MAIN(TestRoundClock)
#include "tst_RoundClock.moc"
