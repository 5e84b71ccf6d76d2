/*
 * Polls every 20 ms for the active modal widget and hands each visible one it has not yet handled
 * to the Answer callback, after appending a SeenDialog description to seen. A dialog stays marked
 * as handled until it is destroyed, so one that remains open is not answered twice. pressKey and
 * clickButton build ready-made answers.
 */
#include "DialogWatcher.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>

DialogWatcher::DialogWatcher(Answer answer) : m_answer(std::move(answer))
{
    m_timer.setInterval(20);
    connect(&m_timer, &QTimer::timeout, this, &DialogWatcher::poll);
    m_timer.start();
}

SeenDialog DialogWatcher::describe(QWidget *dialog)
{
    SeenDialog s;
    s.title = dialog->windowTitle();
    s.className = QString::fromLatin1(dialog->metaObject()->className());
    // A message box is described by its text. Any other dialog is described by its non-empty
    // labels joined with newlines.
    if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
        s.text = box->text();
    } else {
        QStringList texts;
        for (QLabel *label : dialog->findChildren<QLabel *>()) {
            if (!label->text().isEmpty())
                texts << label->text();
        }
        s.text = texts.join(QLatin1Char('\n'));
    }
    // Only visible buttons are listed.
    for (QAbstractButton *b : dialog->findChildren<QAbstractButton *>()) {
        if (b->isVisible())
            s.buttons << b->text();
    }
    return s;
}

void DialogWatcher::poll()
{
    QWidget *dialog = QApplication::activeModalWidget();
    if (!dialog || m_answered.contains(dialog) || !dialog->isVisible())
        return;
    m_answered.insert(dialog);
    connect(dialog, &QObject::destroyed, this, [this, dialog] { m_answered.remove(dialog); });
    const SeenDialog s = describe(dialog);
    seen.append(s);
    m_answer(dialog, s);
}

DialogWatcher::Answer DialogWatcher::pressKey(int key)
{
    return [key](QWidget *dialog, const SeenDialog &) {
        // The key goes to the focused child when there is one, so the focused button or editor
        // receives it.
        QWidget *target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
        QTest::keyClick(target, Qt::Key(key));
    };
}

DialogWatcher::Answer DialogWatcher::clickButton(const QString &caption)
{
    return [caption](QWidget *dialog, const SeenDialog &) {
        for (QAbstractButton *b : dialog->findChildren<QAbstractButton *>()) {
            if (b->text() == caption) {
                b->click();
                return;
            }
        }
    };
}
