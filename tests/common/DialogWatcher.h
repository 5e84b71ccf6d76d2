#pragma once
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>

class QWidget;

// What a modal dialog showed when the watcher answered it.
struct SeenDialog {
    QString title;
    QString text;       // the dialog's label texts, joined by "\n"
    QStringList buttons;
    QString className;
};

// Answers every modal dialog that appears while it lives (polling the modal stack), records
// it and then runs the answer, which by default presses Enter. Nothing is answered while an
// answer still runs: an answer that opens another modal dialog must defer its click
// (QTimer::singleShot(0, ...)).
class DialogWatcher : public QObject {
public:
    using Answer = std::function<void(QWidget *dialog, const SeenDialog &seen)>;
    explicit DialogWatcher(Answer answer = pressKey(Qt::Key_Return));

    QList<SeenDialog> seen;

    static Answer pressKey(int key);
    static Answer clickButton(const QString &caption);
    static SeenDialog describe(QWidget *dialog);

private:
    void poll();
    QTimer m_timer;
    Answer m_answer;
    QSet<QWidget *> m_answered;
};
