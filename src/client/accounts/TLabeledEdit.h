#pragma once
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

// A label (the buddy) above a one-line edit. The label's text is what focus announcements read;
// focus given to the widget goes to the edit.
class TLabeledEdit : public QWidget {
    Q_OBJECT
public:
    TLabeledEdit(const QString &label, QWidget *parent = nullptr);

    QLabel *EditLabel() const { return m_label; }
    QLineEdit *Edit() const { return m_edit; }
    QString text() const { return m_edit->text(); }
    void setText(const QString &text) { m_edit->setText(text); }
    // Input shown as "*".
    void setMasked(bool masked);
    bool masked() const { return m_edit->echoMode() != QLineEdit::Normal; }

signals:
    // Focus entered the edit (not merely returned with its window).
    void entered();
    // A character was typed into the edit (before it is inserted).
    void keyTyped(QChar key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *m_label;
    QLineEdit *m_edit;
};
