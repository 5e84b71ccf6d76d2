#pragma once
#include <QDateTime>
#include <QMap>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

class TDataModule1;

// A statement object on the data module's one connection: text built line by line, named
// parameters, open (rows, fetched whole) or execute. Failures go through the connection's
// error event and then end in EDatabaseError or EAbort.
class TQuery {
public:
    explicit TQuery(TDataModule1 *owner, const QString &fixedText = QString());

    void Close();
    // The text, replaced line by line; changing it drops the bound parameters.
    void ClearSQL();
    void AddSQL(const QString &line);
    void SetSQL(const QStringList &lines);
    QString SQLText() const { return m_lines.join(QLatin1Char('\n')); }

    void BindString(const QString &name, const QString &value);
    void BindInteger(const QString &name, qint32 value);
    void BindLargeInt(const QString &name, qint64 value);
    void BindByte(const QString &name, quint8 value);

    void Open();
    void Execute();

    bool Active() const { return m_active; }
    int RecordCount() const { return m_rows.size(); }
    int RowsAffected() const { return m_rowsAffected; }

    // The current row's columns; a NULL or no current row reads as empty, 0 or the zero date-time.
    // Reading a closed statement throws EDatabaseError.
    QString FieldAsString(const QString &name) const;
    qint32 FieldAsInteger(const QString &name) const;
    QDateTime FieldAsDateTime(const QString &name) const;

    void First() { m_row = 0; }
    void MoveBy(int count) { m_row = qBound(0, m_row + count, int(m_rows.size())); }
    bool Eof() const { return m_row >= m_rows.size(); }

private:
    void run(bool expectRows);
    QVariant field(const QString &name) const;

    TDataModule1 *m_owner;
    QStringList m_lines;
    QMap<QString, QVariant> m_params;
    QVector<QSqlRecord> m_rows;
    int m_row = 0;
    int m_rowsAffected = -1;
    bool m_active = false;
};
