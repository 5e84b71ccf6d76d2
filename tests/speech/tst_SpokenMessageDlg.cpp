/*
 * Drives the spoken modal message dialog through a timer that waits until it is the active modal
 * widget, then presses keys or closes it while a recording speech engine logs every call. The
 * data-driven cases pair a button mask with a way of closing. They check the returned code, the
 * window title, the left-to-right captions and the exact speech trace: a stop, the message spoken
 * with interruption, the default button queued, then a stop on close. Other cases cover a second
 * request while a dialog is open, an empty message, Tab moving focus, and the parent kept when no
 * window is active.
 */
#include "speech/RecordingEngine.h"
#include "speech/Speech.h"
#include "speech/SpokenMessageDlg.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>

// Runs `action` on the spoken dialog once it is the modal widget.
static void whenDialogOpen(std::function<void(QWidget *)> action)
{
    // The timer lives on the heap and is deleted later from its own slot, because it must keep
    // polling after this function returns, while the blocking dialog call runs its event loop.
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        QWidget *dlg = QApplication::activeModalWidget();
        // Polling can fire before the dialog is shown or activated, or while some other modal
        // widget is up, so the action waits until the spoken dialog itself is visible and active.
        if (!dlg || !dlg->isVisible() || dlg != CurrentSpokenDialogWidget() || !dlg->isActiveWindow())
            return;
        // Stopping before the action keeps it from running a second time if the action re-enters
        // the event loop, as QTRY_VERIFY does.
        timer->stop();
        timer->deleteLater();
        action(dlg);
    });
    timer->start();
}

static QStringList captions(QWidget *dlg)
{
    QStringList out;
    const auto buttons = dlg->findChildren<QPushButton *>();
    // Layout order: left to right.
    QList<QPushButton *> sorted(buttons.begin(), buttons.end());
    // findChildren gives no layout order, so sorting by x makes the list read as the buttons
    // appear on screen.
    std::sort(sorted.begin(), sorted.end(), [](QPushButton *a, QPushButton *b) { return a->x() < b->x(); });
    for (QPushButton *b : sorted)
        out << b->text();
    return out;
}

class tst_SpokenMessageDlg : public QObject
{
    Q_OBJECT
private slots:
    void closing_data();
    void closing();
    void captionsAndOrder_data();
    void captionsAndOrder();
    void secondRequestWhileOpen();
    void emptyMessageStillAnnouncesButton();
    void focusMoveQueuesAnnouncement();
    void ownerKeptWithoutActiveWindow();
};

void tst_SpokenMessageDlg::closing_data()
{
    QTest::addColumn<int>("buttons");
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("announced");
    // Columns are the button mask, how the dialog is closed, the expected return code and the
    // default button announcement; with mask 3, Enter gives 6, Escape 7 and the close box 2.
    QTest::newRow("3 Enter") << 3 << "enter" << 6 << "Кнопка Да";
    QTest::newRow("3 Escape") << 3 << "escape" << 7 << "Кнопка Да";
    QTest::newRow("3 close box") << 3 << "close" << 2 << "Кнопка Да";
    // With mask 4, Enter and Escape both give 1, and the close box still gives 2.
    QTest::newRow("4 Enter") << 4 << "enter" << 1 << "Кнопка ОК";
    QTest::newRow("4 Escape") << 4 << "escape" << 1 << "Кнопка ОК";
    QTest::newRow("4 close box") << 4 << "close" << 2 << "Кнопка ОК";
    // With Retry plus Cancel, Enter gives 4 and Escape 2, and the announced default is the Retry
    // button.
    QTest::newRow("Retry+Cancel Enter") << (mbRetry | mbCancel) << "enter" << 4 << "Кнопка Повторить";
    QTest::newRow("Retry+Cancel Escape") << (mbRetry | mbCancel) << "escape" << 2 << "Кнопка Повторить";
}

void tst_SpokenMessageDlg::closing()
{
    QFETCH(int, buttons);
    QFETCH(QString, how);
    QFETCH(int, result);
    QFETCH(QString, announced);
    RecordingSpeech speech;
    QStringList traceWhileOpen;
    QString title;
    whenDialogOpen([&](QWidget *dlg) {
        title = dlg->windowTitle();
        QTRY_VERIFY(speech.spoken().contains(announced));
        traceWhileOpen = speech.trace();
        // Keys go to the focused widget, or to the dialog itself when nothing has focus.
        QWidget *target = dlg->focusWidget() ? dlg->focusWidget() : dlg;
        if (how == "enter")
            QTest::keyClick(target, Qt::Key_Return);
        else if (how == "escape")
            QTest::keyClick(target, Qt::Key_Escape);
        else
            dlg->close();
    });
    const int r = SpokenMessageDlg(nullptr, QStringLiteral("Сообщение"), QStringLiteral("Заголовок"), buttons);
    QCOMPARE(r, result);
    QCOMPARE(title, QStringLiteral("Заголовок"));
    // The message interrupts, then the default button is queued behind it.
    QCOMPARE(traceWhileOpen, (QStringList{"stop", "speak! Сообщение", "speak " + announced}));
    // Closing stops what is still playing.
    QCOMPARE(speech.trace(), traceWhileOpen + QStringList{"stop"});
    // Once the call returns, no spoken dialog is registered any more.
    QVERIFY(!CurrentSpokenDialogWidget());
}

void tst_SpokenMessageDlg::captionsAndOrder_data()
{
    QTest::addColumn<int>("buttons");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("yes no") << 3 << QStringList{"Да", "Нет"};
    QTest::newRow("ok") << 4 << QStringList{"ОК"};
    // The mask sets every listed bit, and the expected list fixes the left-to-right order of the
    // nine captions.
    QTest::newRow("all") << (1 | 2 | 4 | 8 | 16 | 32 | 64 | 1024 | 2048)
                         << QStringList{"Да", "Нет", "ОК", "Отмена", "Прервать", "Повторить", "Игнорировать", "Помощь", "Закрыть"};
}

void tst_SpokenMessageDlg::captionsAndOrder()
{
    QFETCH(int, buttons);
    QFETCH(QStringList, expected);
    RecordingSpeech speech;
    QStringList got;
    whenDialogOpen([&](QWidget *dlg) {
        got = captions(dlg);
        dlg->close();
    });
    // Closing through close() returns 2 here whatever the mask.
    QCOMPARE(SpokenMessageDlg(nullptr, QStringLiteral("Текст"), QString(), buttons), 2);
    QCOMPARE(got, expected);
    // "ОК" is written with Cyrillic letters.
    if (expected.contains(QString::fromUtf16(u"\u041E\u041A")))
        QVERIFY(!got.contains(QStringLiteral("OK")));
}

void tst_SpokenMessageDlg::secondRequestWhileOpen()
{
    RecordingSpeech speech;
    int second = -1;
    QStringList before, after;
    whenDialogOpen([&](QWidget *dlg) {
        QTRY_VERIFY(speech.spoken().contains(QStringLiteral("Кнопка Да")));
        before = speech.trace();
        // A nested request while a dialog is open returns 0 at once, with no second dialog and no
        // speech, so the trace after it equals the trace before.
        second = SpokenMessageDlg(nullptr, QStringLiteral("Ошибка соединения"), QStringLiteral("Ошибка"), 4);
        after = speech.trace();
        QVERIFY(dlg->isVisible());
        QTest::keyClick(dlg->focusWidget(), Qt::Key_Return);
    });
    QCOMPARE(SpokenMessageDlg(nullptr, QStringLiteral("Закрыть прогграмму?"), QStringLiteral("Выход"), 3), 6);
    QCOMPARE(second, 0);
    QCOMPARE(after, before);
}

void tst_SpokenMessageDlg::emptyMessageStillAnnouncesButton()
{
    RecordingSpeech speech;
    whenDialogOpen([&](QWidget *dlg) {
        QTRY_VERIFY(speech.spoken().contains(QStringLiteral("Кнопка ОК")));
        QTest::keyClick(dlg->focusWidget(), Qt::Key_Return);
    });
    QCOMPARE(SpokenMessageDlg(nullptr, QString(), QString(), 4), 1);
    // With an empty message the interrupting speak is left out, and only the stop, the queued
    // button and the closing stop remain.
    QCOMPARE(speech.trace(), (QStringList{"stop", "speak Кнопка ОК", "stop"}));
}

void tst_SpokenMessageDlg::focusMoveQueuesAnnouncement()
{
    RecordingSpeech speech;
    whenDialogOpen([&](QWidget *dlg) {
        QTRY_VERIFY(speech.spoken().contains(QStringLiteral("Кнопка Да")));
        // Clearing the record isolates what Tab triggers: one queued, non-interrupting
        // announcement of the next button.
        speech.clear();
        QTest::keyClick(dlg->focusWidget(), Qt::Key_Tab);
        QCOMPARE(speech.trace(), QStringList{"speak Кнопка Нет"});
        QTest::keyClick(dlg->focusWidget(), Qt::Key_Return);
    });
    // Enter on the No button after Tab returns 7, the same code that Escape gives for mask 3.
    QCOMPARE(SpokenMessageDlg(nullptr, QStringLiteral("Вопрос?"), QString(), 3), 7);
}

void tst_SpokenMessageDlg::ownerKeptWithoutActiveWindow()
{
    RecordingSpeech speech;
    QWidget owner;
    // No real parent pointer equals 1, so the comparison also proves that the callback ran.
    QWidget *parent = reinterpret_cast<QWidget *>(1);
    // With no active window, the parent the dialog gets can only come from the owner argument.
    QVERIFY(!QApplication::activeWindow());
    whenDialogOpen([&](QWidget *dlg) {
        parent = dlg->parentWidget();
        dlg->close();
    });
    SpokenMessageDlg(&owner, QStringLiteral("Нет соединения"), QString(), 4);
    QCOMPARE(parent, &owner);
}

QTEST_MAIN(tst_SpokenMessageDlg)
#include "tst_SpokenMessageDlg.moc"
