/*
 * Runs a statement object's text on the data module's connection, connecting first if needed, and
 * buffers every result row so fields are read from memory afterwards. Failures go to
 * RaiseStatementError, which never returns. The typed readers go through field, which requires an
 * opened statement and turns a missing current row into a null value.
 */
#include "TQuery.h"

#include "DbErrors.h"
#include "TDataModule1.h"

#include <QSqlError>
#include <QSqlQuery>

TQuery::TQuery(TDataModule1 *owner, const QString &fixedText) : m_owner(owner)
{
    if (!fixedText.isEmpty())
        m_lines << fixedText;
}

void TQuery::Close()
{
    m_rows.clear();
    m_row = 0;
    m_active = false;
}

void TQuery::ClearSQL()
{
    Close();
    m_lines.clear();
    m_params.clear();
}

void TQuery::AddSQL(const QString &line)
{
    m_lines << line;
}

void TQuery::SetSQL(const QStringList &lines)
{
    ClearSQL();
    m_lines = lines;
}

void TQuery::BindString(const QString &name, const QString &value)
{
    m_params.insert(name, QVariant(value));
}

void TQuery::BindInteger(const QString &name, qint32 value)
{
    m_params.insert(name, QVariant::fromValue(value));
}

void TQuery::BindLargeInt(const QString &name, qint64 value)
{
    m_params.insert(name, QVariant::fromValue(value));
}

void TQuery::BindByte(const QString &name, quint8 value)
{
    m_params.insert(name, QVariant::fromValue(ushort(value)));
}

void TQuery::Open()
{
    run(true);
}

void TQuery::Execute()
{
    run(false);
}

void TQuery::run(bool expectRows)
{
    Close();
    m_rowsAffected = -1;
    // Like the connection component, a statement on a closed connection connects first.
    if (!m_owner->Connected())
        m_owner->Open();
    QSqlDatabase db = m_owner->Database();

    QSqlQuery query(db);
    query.setForwardOnly(true);
    bool ok = query.prepare(SQLText());
    if (ok) {
        for (auto it = m_params.cbegin(); it != m_params.cend(); ++it)
            query.bindValue(QLatin1Char(':') + it.key(), it.value());
        ok = query.exec();
    }
    if (!ok) {
        const QSqlError error = query.lastError();
        query = QSqlQuery();
        m_owner->RaiseStatementError(this, error);
    }
    m_rowsAffected = query.numRowsAffected();
    // Rows are fetched only for Open, and only when the statement returned a result set. Execute,
    // or a statement that returns no result set, leaves no rows.
    if (expectRows && query.isSelect()) {
        while (query.next())
            m_rows.append(query.record());
    }
    // Execute leaves the object inactive, so reading a field after it throws.
    m_active = expectRows;
    m_row = 0;
}

QVariant TQuery::field(const QString &name) const
{
    // As with the connection component, a closed statement has no fields to read.
    if (!m_active)
        throw EDatabaseError(0, QStringLiteral("Dataset not in active state"));
    // Past the last row every field reads as null, which the typed readers map to empty text, 0 or
    // an invalid date-time.
    if (Eof())
        return QVariant();
    const QSqlRecord &record = m_rows.at(m_row);
    const int index = record.indexOf(name);
    if (index < 0)
        throw EDatabaseError(0, QStringLiteral("Field '%1' not found").arg(name));
    return record.value(index);
}

QString TQuery::FieldAsString(const QString &name) const
{
    const QVariant value = field(name);
    return value.isNull() ? QString() : value.toString();
}

qint32 TQuery::FieldAsInteger(const QString &name) const
{
    const QVariant value = field(name);
    if (value.isNull())
        return 0;
    bool ok = false;
    const qint32 result = value.toInt(&ok);
    // A value that does not convert throws; "12a" throws, while NULL gives 0.
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(value.toString()));
    return result;
}

QDateTime TQuery::FieldAsDateTime(const QString &name) const
{
    const QVariant value = field(name);
    const QDateTime dt = value.toDateTime();
    if (value.isNull() || !dt.isValid())
        return QDateTime();
    // Server times are compared only with each other: read them as UTC so no
    // daylight-saving jump of the client's zone enters a difference.
    return QDateTime(dt.date(), dt.time(), Qt::UTC);
}
