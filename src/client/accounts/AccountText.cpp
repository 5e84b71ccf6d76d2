#include "accounts/AccountText.h"

#include "store/TDataModule1.h"

#include <QEvent>
#include <QFocusEvent>
#include <QWidget>

QString TrimText(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    // Never null: a null text would be bound as NULL rather than as the empty string.
    const QString result = text.mid(begin, end - begin);
    return result.isNull() ? QStringLiteral("") : result;
}

QString LowerText(const QString &text)
{
    const QString result = text.toLower();
    return result.isNull() ? QStringLiteral("") : result;
}

bool RunWrite(const std::function<void()> &steps)
{
    bool finished = false;
    bool failed = false;
    const QMetaObject::Connection c = QObject::connect(DataModule1, &TDataModule1::errorReported,
                                                       [&failed](int) { failed = true; });
    DataModule1->RunInTransaction([&] {
        steps();
        finished = true;
    });
    QObject::disconnect(c);
    return finished && !failed;
}

namespace {
// Focus entering the control, as the player moves it; the window being activated again
// (after a message box, say) gives the control its focus back without a new announcement.
class FocusHook : public QObject {
public:
    FocusHook(QWidget *widget, std::function<void()> fn) : QObject(widget), m_fn(std::move(fn))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != parent())
            return false;
        if (event->type() == QEvent::FocusIn) {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            const bool returning = reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
            if (!(returning && m_holding)) {
                m_holding = true;
                m_fn();
            }
        } else if (event->type() == QEvent::FocusOut) {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                m_holding = false;
        }
        return false;
    }

private:
    std::function<void()> m_fn;
    bool m_holding = false;
};
}

void WhenFocused(QWidget *widget, std::function<void()> fn)
{
    new FocusHook(widget, std::move(fn));
}
