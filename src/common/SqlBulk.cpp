// Many rows written at once: a prepared statement on the embedded engine, one statement on the server.
#include "Sql.h"

#include "AppState.h"
#include "DateText.h"
#include "Dialogs.h"
#include "IniFile.h"
#include "SqlDialect.h"

#include <QHash>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <sqlite3.h>

namespace
{
QString jsonString(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == u'"' || c == u'\\') {
            out += QLatin1Char('\\');
            out += ch;
        } else if (c < 0x20) {
            out += QStringLiteral("\\u%1").arg(int(c), 4, 16, QLatin1Char('0'));
        } else {
            out += ch;
        }
    }
    out += QLatin1Char('"');
    return out;
}
} // namespace

namespace
{
// The engine's own handle behind a Qt connection, or null when the driver is not SQLite's. The
// connection keeps owning it: callers must not close it.
sqlite3* sqliteHandle(const QSqlDatabase& db)
{
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) return nullptr;
    // The variant holds the pointer itself, so data() is the address of a sqlite3* and is read
    // through once.
    return *static_cast<sqlite3* const*>(handle.data());
}

// Work tables of thousands of rows: one statement prepared on the engine itself and run once per
// row, the values bound without the driver's per-value look-ups (several times faster).
void insertRowsSqlite(const QSqlDatabase& db, const QString& table, const QStringList& columns,
                      const QList<QVariantList>& rows)
{
    sqlite3* h = sqliteHandle(db);
    if (!h) throw DbError(QStringLiteral("InsertRows: no SQLite connection"));
    const QByteArray sql =
        (QStringLiteral("insert into %1 (%2) values (").arg(table, columns.join(QStringLiteral(", "))) +
         QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(',')) + QLatin1Char(')'))
            .toUtf8();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, sql.constData(), -1, &st, nullptr) != SQLITE_OK)
        throw DbError(QString::fromUtf8(sqlite3_errmsg(h)));
    // Finalizes the statement on every way out, the throws below included.
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(st, sqlite3_finalize);
    for (const QVariantList& r : rows) {
        for (int c = 0; c < r.size(); ++c) {
            const QVariant& v = r[c];
            // SQLite counts parameters from 1, the row's values from 0.
            const int at = c + 1;
            switch (v.metaType().id()) {
            case QMetaType::Bool:
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
                if (v.isNull())
                    sqlite3_bind_null(st, at);
                else
                    sqlite3_bind_int64(st, at, v.toLongLong());
                break;
            case QMetaType::Double:
                if (v.isNull())
                    sqlite3_bind_null(st, at);
                else
                    sqlite3_bind_double(st, at, v.toDouble());
                break;
            case QMetaType::UnknownType:
                sqlite3_bind_null(st, at);
                break;
            default: {
                // An empty cell is an empty text, never NULL.
                const QByteArray text = v.toString().toUtf8();
                // SQLITE_TRANSIENT makes SQLite copy the bytes: `text` is gone at the end of this
                // case, before the statement is stepped.
                sqlite3_bind_text(st, at, text.constData(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
            }
            }
        }
        if (sqlite3_step(st) != SQLITE_DONE) throw DbError(QString::fromUtf8(sqlite3_errmsg(h)));
        // A reset keeps the old bindings; none leaks into the next row because InsertRows has
        // checked that each row has a value for every column.
        sqlite3_reset(st);
    }
}
} // namespace

void InsertRows(const QSqlDatabase& db, const QString& table, const QStringList& columns,
                const QList<QVariantList>& rows)
{
    if (rows.isEmpty()) return;
    // Checked for all rows before the first is written, so a row of the wrong length leaves the
    // table untouched.
    for (const QVariantList& r : rows)
        if (r.size() != columns.size()) throw DbError(QStringLiteral("InsertRows: column count"));
    const SqlDialect& dialect = SqlDialect::of(db);
    // An empty text from the dialect means it has no bulk form, and the rows go through the
    // prepared SQLite statement instead.
    if (!dialect.bulkInsert(table, columns, columns).isEmpty()) {
        // The rows as one JSON text. A column of texts only leaves its empty values out (most
        // work-table cells are empty) and takes them back as empty texts.
        QList<bool> texts(columns.size(), true);
        // One null or non-QString value anywhere in a column clears its flag, so its empty texts
        // and nulls are then written out and stay distinct.
        for (const QVariantList& r : rows)
            for (qsizetype c = 0; c < columns.size(); ++c)
                if (r[c].isNull() || r[c].metaType().id() != QMetaType::QString) texts[c] = false;
        QString json;
        json.reserve(rows.size() * columns.size() * 6);
        QStringList keys;
        // PostgreSQL folds unquoted names to lower case, while JSON keys are matched with case.
        for (const QString& c : columns)
            keys << jsonString(c.toLower()) + QLatin1Char(':');
        json += QLatin1Char('[');
        for (qsizetype r = 0; r < rows.size(); ++r) {
            json += r ? QStringLiteral(",{") : QStringLiteral("{");
            // The column index cannot decide the comma, since leading columns may be skipped: with
            // text columns A and B, the row ("", "x") gives {"b":"x"}.
            bool first = true;
            for (qsizetype c = 0; c < columns.size(); ++c) {
                const QVariant& v = rows[r][c];
                if (texts[c] && v.toString().isEmpty()) continue;
                if (!first) json += QLatin1Char(',');
                first = false;
                json += keys[c];
                // Nulls get here only in columns whose flag is cleared. Values other than Int and
                // LongLong, such as doubles and Booleans, travel as quoted text.
                if (v.isNull())
                    json += QStringLiteral("null");
                else if (v.metaType().id() == QMetaType::Int || v.metaType().id() == QMetaType::LongLong)
                    json += QString::number(v.toLongLong());
                else
                    json += jsonString(v.toString());
            }
            json += QLatin1Char('}');
        }
        json += QLatin1Char(']');
        QStringList select;
        // A key left out of the JSON reads as NULL, which coalesce turns back into ''; the other
        // columns keep their real NULLs.
        for (qsizetype c = 0; c < columns.size(); ++c)
            select << (texts[c] ? QStringLiteral("coalesce(%1, '')").arg(columns[c]) : columns[c]);
        // The JSON is the single bound value, so the statement's text depends on the table, the
        // columns and their flags but not on the number of rows, and its prepared form can be
        // reused.
        ExecOrThrow(dialect.bulkInsert(table, columns, select), db, {json});
        return;
    }
    insertRowsSqlite(db, table, columns, rows);
}
