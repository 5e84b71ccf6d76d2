/*
 * Drives the start window through each way of leaving it, then checks the exec() result, the
 * questions asked and what was spoken. The window runs modally through exec(), so every action
 * happens inside the DialogWatcher callback or in single-shot timers queued from it. The callback
 * gets each shown dialog. For the window itself it performs the row's action on the button. For
 * any other dialog it records the text and answers "Да" or "Нет". RecordingSpeech captures the
 * speech, and the button text is set before exec so the opening announcement carries it.
 */
#include "DialogWatcher.h"
#include "game/TfrStartGameBt.h"
#include "speech/RecordingEngine.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// The start window: its button, Esc with its question, and the close command.
class TestStartGameBt : public QObject {
    Q_OBJECT
private slots:
    void outcome_data();
    void outcome();
};

void TestStartGameBt::outcome_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("questions");
    // Rows that start the game expect exec() to return 1 and rows that leave expect 2; questions
    // lists the texts of the other dialogs, in the order they were shown.
    QTest::newRow("enter starts") << "enter" << 1 << QStringList();
    QTest::newRow("space starts") << "space" << 1 << QStringList();
    QTest::newRow("click starts") << "click" << 1 << QStringList();
    QTest::newRow("esc then yes leaves") << "escYes" << 2 << QStringList{QStringLiteral("Закрыть прогграмму?")};
    QTest::newRow("esc then no stays, then enter") << "escNo" << 1 << QStringList{QStringLiteral("Закрыть прогграмму?")};
    QTest::newRow("close command leaves") << "close" << 2 << QStringList();
}

void TestStartGameBt::outcome()
{
    QFETCH(QString, action);
    QFETCH(int, result);
    QFETCH(QStringList, questions);

    RecordingSpeech speech;
    TfrStartGameBt w;
    w.Button1->setText(QStringLiteral("Начать 2-й тур"));
    QStringList asked;
    bool focusKeptAfterNo = false;
    DialogWatcher watcher([&](QWidget *dialog, const SeenDialog &seen) {
        if (dialog == &w) {
            // Waits until the button really holds the focus, so the keys and the click below reach
            // it.
            QTRY_VERIFY(w.Button1->hasFocus());
            // In the escNo row a later call for the window, made once a question has been
            // recorded, presses Enter instead of sending Escape again.
            if (action == QLatin1String("enter") || (action == QLatin1String("escNo") && !asked.isEmpty()))
                QTest::keyClick(w.Button1, Qt::Key_Return);
            else if (action == QLatin1String("space"))
                QTest::keyClick(w.Button1, Qt::Key_Space);
            else if (action == QLatin1String("click"))
                QTest::mouseClick(w.Button1, Qt::LeftButton);
            else if (action == QLatin1String("close"))
                w.close();
            else // the question runs its own loop: ask it after the watcher's turn
                QTimer::singleShot(0, &w, [&] { QTest::keyClick(w.Button1, Qt::Key_Escape); });
            return;
        }
        // Any dialog other than the window counts as the question; its text is collected for
        // comparison with the row's questions.
        asked << seen.text;
        const QString answer = action == QLatin1String("escYes") ? QStringLiteral("Да") : QStringLiteral("Нет");
        // clickButton returns a handler, which is called at once on the same dialog.
        DialogWatcher::clickButton(answer)(dialog, seen);
        if (action == QLatin1String("escNo")) {
            // The window stays; the button gets the focus back and Enter then starts.
            QTimer::singleShot(0, &w, [&] {
                // Read in the timer, after the question's own loop has returned, so it reflects
                // the window once the question has closed.
                focusKeptAfterNo = w.isVisible() && w.focusWidget() == w.Button1;
                QTest::keyClick(w.Button1, Qt::Key_Return);
            });
        }
    });
    // The code comes from whichever action ended the window: a start key or click, "Да" after
    // Escape, or close().
    QCOMPARE(w.exec(), result);
    QCOMPARE(asked, questions);
    if (action == QLatin1String("escNo"))
        QVERIFY(focusKeptAfterNo);
    // Opening speaks the button once, interrupting.
    QVERIFY(!speech.spoken().isEmpty());
    QCOMPARE(speech.spoken().first(), QStringLiteral("Кнопка Начать 2-й тур"));
    // Counting the exact text also proves the announcement was not repeated when the focus came
    // back after "Нет".
    QCOMPARE(speech.spoken().count(QStringLiteral("Кнопка Начать 2-й тур")), 1);
}

QTEST_MAIN(TestStartGameBt)
#include "tst_TfrStartGameBt.moc"
