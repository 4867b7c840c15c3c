#include "Sql.h"

#include "AppState.h"
#include "DateText.h"
#include "Dialogs.h"
#include "IniFile.h"
#include "SqlDialect.h"

#include <QHash>
#include <QPointer>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

QSqlDatabase Con1()
{
    // The false stops Qt from opening a closed connection here; run() then finds it closed and
    // throws.
    return QSqlDatabase::database(QStringLiteral("Con1"), false);
}

QString ServerLayoutMessage()
{
    return QStringLiteral("伺服器資料庫的結構與本程式的版本不符，須先轉換：請系統管理人員備份伺服器資料庫"
                          "（pg_dump）後，以資料庫的擁有者執行 Presvo --server-setup");
}

QSqlDatabase ConSample()
{
    return QSqlDatabase::database(QStringLiteral("ConSample"), false);
}

namespace
{
// What is kept of a connection: its prepared statements by text (the station runs the same few
// statements for every check-in, and preparing them again costs a round trip each time) and the
// facts asked of its database once. Kept per thread, as a connection belongs to the thread that
// made it (the face check keeps its outcomes on a thread of its own), and for the connection's
// driver: a connection removed and made again under its name starts afresh, however it was closed.
struct ConnectionCache {
    QPointer<QSqlDriver> driver;
    QHash<QString, QSqlQuery> statements;
    QHash<QString, bool> facts;
};

thread_local QHash<QString, ConnectionCache> caches;

ConnectionCache& cacheOf(const QSqlDatabase& db)
{
    ConnectionCache& c = caches[db.connectionName()];
    if (c.driver != db.driver()) {
        c.statements.clear();
        c.facts.clear();
        c.driver = db.driver();
    }
    return c;
}

// A statement's failure as the clerk reads it: a login without the right (a station's, on a server
// with its roles) says what is needed, and the engine's text follows. A server of another layout
// (a table, column or function this program asks for is not there) says who must convert it; the
// engine's text goes to the log only.
QString statementError(const QSqlError& e)
{
    static const QStringList kLayoutCodes{QStringLiteral("42703"), QStringLiteral("42P01"),
                                          QStringLiteral("42883")};
    if (kLayoutCodes.contains(e.nativeErrorCode())) {
        qWarning("%s", qPrintable(e.text()));
        return ServerLayoutMessage();
    }
    if (e.nativeErrorCode() == QLatin1String("42501"))
        return QStringLiteral("此資料庫登入沒有這項權限，變更未儲存（需要資料庫管理密碼）\n") + e.text();
    return e.text();
}

// A server's statement read row by row is over only once its end is read: until then the
// connection is busy, and a notice another desk's change sends meanwhile stays unread (the driver
// looks for notices as it reads). Read at once, the notice is told and the connection is idle.
void endStatement(QSqlQuery& q)
{
    if (q.driver() && q.driver()->dbmsType() == QSqlDriver::PostgreSQL)
        while (q.nextResult()) {
        }
}

// Runs the statement and hands the executed query to `use`, whose result is returned.
template <typename Use>
auto run(const QString& sql, const QSqlDatabase& db, const QVariantList& params, Use use)
{
    if (!db.isOpen()) throw DbError(QStringLiteral("資料庫尚未開啟"));
    // Statements without values run directly: PostgreSQL cannot prepare DDL.
    if (params.isEmpty()) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(sql)) throw DbError(statementError(q.lastError()));
        auto result = use(q);
        endStatement(q);
        return result;
    }
    QHash<QString, QSqlQuery>& prepared = cacheOf(db).statements;
    auto it = prepared.find(sql);
    if (it == prepared.end()) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.prepare(sql)) throw DbError(statementError(q.lastError()));
        it = prepared.insert(sql, std::move(q));
    }
    QSqlQuery& q = it.value();
    for (int i = 0; i < params.size(); ++i)
        q.bindValue(i, params[i]);
    if (!q.exec()) {
        const QString error = statementError(q.lastError());
        prepared.erase(it); // a failed statement is prepared afresh next time
        throw DbError(error);
    }
    auto result = use(q);
    endStatement(q);
    q.finish();
    return result;
}

// The types whose empty answer is an empty text instead of 0. Dates count too, because scalar()
// hands them out as text.
bool isTextType(QMetaType t)
{
    switch (t.id()) {
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QDate:
    case QMetaType::QDateTime:
    case QMetaType::QTime:
        return true;
    default:
        return false;
    }
}

bool isDateType(QMetaType t)
{
    return t.id() == QMetaType::QDate || t.id() == QMetaType::QDateTime;
}

// First column of the first row: dates come back as formatted text, texts trimmed, other values
// unchanged. With no row or a NULL the column's type decides: a numeric column gives 0, a text
// column an empty text, a date column 1990/01/01 or an empty text depending on dateDefault.
QVariant scalar(const QString& sql, const QSqlDatabase& db, const QVariantList& params, bool dateDefault)
{
    QSqlField f;
    bool hasRow = false;
    const QVariant v = run(sql, db, params, [&](QSqlQuery& q) {
        hasRow = q.next();
        const QVariant value = hasRow ? q.value(0) : QVariant();
        // The column's type matters only for an empty answer (building the record costs time on
        // every call of the station's hot statements).
        if (!hasRow || value.isNull()) f = q.record().field(0);
        return value;
    });
    if (hasRow && !v.isNull()) {
        if (v.metaType().id() == QMetaType::QDateTime) return FormatProcessDateTime(v.toDateTime());
        if (v.metaType().id() == QMetaType::QDate) return FormatDateText(QString(), v.toDate());
        if (isTextType(v.metaType())) return v.toString().trimmed();
        return v;
    }
    // The null value's own type stands in when the record gives no valid one.
    const QMetaType type = f.metaType().isValid() ? f.metaType() : v.metaType();
    // Has to come before the text test, which accepts date types as well.
    if (dateDefault && isDateType(type)) return QStringLiteral("1990/01/01");
    if (isTextType(type) || !type.isValid()) return QString();
    return 0;
}
} // namespace

void ForgetStatements(const QString& connectionName)
{
    caches.remove(connectionName);
}

bool ConnectionFact(const QSqlDatabase& db, const QString& fact, const std::function<bool()>& ask)
{
    QHash<QString, bool>& facts = cacheOf(db).facts;
    auto it = facts.find(fact);
    if (it == facts.end()) it = facts.insert(fact, ask());
    return it.value();
}

// Differs from QueryScalarOn in more than the connection: an empty date gives an empty text here,
// but 1990/01/01 there.
QVariant QueryScalar(const QString& sql, const QVariantList& params)
{
    return scalar(sql, Con1(), params, false);
}

QVariant QueryScalarOn(const QString& sql, const QSqlDatabase& db, const QVariantList& params)
{
    return scalar(sql, db, params, true);
}

QStringList QueryListOn(const QString& sql, const QSqlDatabase& db, const QString& column,
                        const QVariantList& params)
{
    return run(sql, db, params, [&column](QSqlQuery& q) {
        int at = 0;
        if (!column.isEmpty()) {
            // Looked up before the first row is read, so an unknown column throws even when the
            // result is empty.
            at = q.record().indexOf(column);
            if (at < 0) throw DbError(QStringLiteral("欄位 %1 不存在").arg(column));
        }
        QStringList out;
        while (q.next())
            out << q.value(at).toString();
        return out;
    });
}

QStringList QueryList(const QString& sql, const QString& column, const QVariantList& params)
{
    return QueryListOn(sql, Con1(), column, params);
}

QList<QSqlRecord> QueryRowsOn(const QString& sql, const QSqlDatabase& db, const QVariantList& params)
{
    return run(sql, db, params, [](QSqlQuery& q) {
        QList<QSqlRecord> rows;
        while (q.next())
            rows << q.record();
        return rows;
    });
}

QList<QSqlRecord> QueryRows(const QString& sql, const QVariantList& params)
{
    return QueryRowsOn(sql, Con1(), params);
}

GridRows QueryGridRows(const SqlText& query, const QStringList& fields)
{
    GridRows out;
    QList<int> at;
    ForEachRow(query.text, Con1(), query.params, [&](const QSqlQuery& q) {
        // Positions are found on the first row and reused, which saves building a record for each
        // further row. A field missing from the result gets -1 and shows as an empty text.
        if (at.isEmpty())
            for (const QString& f : fields)
                at << q.record().indexOf(f);
        QStringList row;
        for (int i : at)
            row << q.value(i).toString();
        out.rows << row;
        // The query has to select a column named RID. Both lists grow in step, so one index
        // addresses a row and its id.
        out.rids << q.value(QStringLiteral("RID")).toInt();
    });
    return out;
}

void ForEachRow(const QString& sql, const QSqlDatabase& db, const QVariantList& params,
                const std::function<void(const QSqlQuery&)>& row)
{
    run(sql, db, params, [&row](QSqlQuery& q) {
        while (q.next())
            row(q);
        // run() stores what the callback returns, so the callback cannot be void.
        return true;
    });
}

void ExecOrThrow(const QString& sql, const QSqlDatabase& db, const QVariantList& params)
{
    run(sql, db, params, [](QSqlQuery&) { return true; });
}

bool ExecSilently(const QString& sql, const QVariantList& params)
{
    // A closed connection also ends as false, since run() reports it as DbError; other exceptions
    // pass through.
    try {
        ExecOrThrow(sql, Con1(), params);
        return true;
    } catch (const DbError&) {
        return false;
    }
}

bool ExecWithMessage(const QString& sql, const QSqlDatabase& db, const QVariantList& params)
{
    try {
        ExecOrThrow(sql, db, params);
        return true;
    } catch (const DbError&) {
        // Without a dialogs object the failure shows only in the return value.
        if (appState().dialogs) appState().dialogs->error(sql + QStringLiteral("執行失敗"));
        return false;
    }
}

// Walks the characters once, remembering which quote is open. "insert into t values ('a;b'); ;
// select 1" gives two statements: the first semicolon is inside quotes, and the blank piece is
// dropped. Only the two quote characters shield a semicolon.
QStringList SplitStatements(const QString& text)
{
    QStringList out;
    QString current;
    QChar quote; // the quote a literal or quoted name is open with, or none
    for (const QChar c : text) {
        if (quote.isNull() && c == QLatin1Char(';')) {
            if (!current.trimmed().isEmpty()) out << current.trimmed();
            current.clear();
            continue;
        }
        current += c;
        // A doubled quote inside a literal closes and opens it again: the split stays outside.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            if (quote.isNull())
                quote = c;
            else if (quote == c)
                quote = QChar();
        }
    }
    // The last statement needs no closing semicolon.
    if (!current.trimmed().isEmpty()) out << current.trimmed();
    return out;
}

bool ExecBatch(const QString& text, const QSqlDatabase& db)
{
    const QStringList statements = SplitStatements(text);
    // A text without statements counts as success and opens no transaction.
    if (statements.isEmpty()) return true;
    // All or nothing: the first statement that fails is told and undoes the ones before it.
    Transaction tx(db);
    for (const QString& sql : statements)
        if (!ExecWithMessage(sql, db)) return false;
    tx.commit();
    return true;
}

bool TableExistsOn(const QString& table, const QSqlDatabase& db)
{
    // Both sides are upper-cased because the engines report names in different case.
    const QString want = table.toUpper();
    const QStringList names = db.tables();
    for (const QString& n : names)
        if (n.toUpper() == want) return true;
    return false;
}

bool TableExists(const QString& table)
{
    return TableExistsOn(table, Con1());
}

// For "AB" the bounds are "AB" and "AB" plus U+FFFF: "AB" and "AB12" fall inside, "AC" outside.
// This relies on the column being compared ordinally, not by language rules.
QVariantList PrefixRange(const QString& prefix)
{
    return {prefix, prefix + QChar(0xFFFF)};
}

void SaveRowByRid(const QString& table, const QStringList& columns, const QVariantList& values, int& rid)
{
    if (rid == 0) {
        QStringList marks;
        for (int i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        // Goes through QueryScalar because "returning RID" makes the insert answer with a row. If
        // it throws, rid is still 0.
        rid =
            QueryScalar(QStringLiteral("insert into %1 (%2) values (%3) returning RID")
                            .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                        values)
                .toInt();
        return;
    }
    QStringList sets;
    for (const QString& c : columns)
        sets << c + QStringLiteral(" = ?");
    QVariantList p = values;
    // The id is bound last, as its placeholder stands after those of the set list.
    p << rid;
    ExecOrThrow(QStringLiteral("update %1 set %2 where RID = ?").arg(table, sets.join(QStringLiteral(", "))),
                Con1(), p);
}

namespace
{
// Takes the highest existing number and adds one. With prefix "A24" and width 8, digits is 5; a
// top of "A2400017" yields 17, and PadNumber gets 18 and 5. The number is read, not reserved:
// callers that compete with other stations need a lock held until their row is written.
QString nextNumber(const QString& table, const SqlText& condition, const QString& prefix,
                   const QString& column, int width)
{
    SqlText s;
    s.text = QStringLiteral("select %1 from %2 where ").arg(column, table);
    if (!condition.text.trimmed().isEmpty()) {
        // The brackets keep an "or" in the condition from bypassing the prefix test. Its values go
        // first, as its placeholders do.
        s.text += QStringLiteral("(") + condition.text + QStringLiteral(") and ");
        s.params = condition.params;
    }
    if (prefix.isEmpty()) {
        // Without a prefix only values sorting before "A" count, so numbers that begin with a
        // letter cannot become the top one.
        s.text += column + QStringLiteral(" < ?");
        s.params << QStringLiteral("A");
    } else {
        // The prefix test is ordinal, as the numbers themselves are compared.
        s.text += QStringLiteral("%1 >= ? and %1 < ?").arg(column);
        s.params += PrefixRange(prefix);
    }
    // Text order matches numeric order only while the numbers are padded to one width.
    s.text += QStringLiteral(" order by %1 desc").arg(column);
    const int digits = width - prefix.size();
    const QString top = QueryScalar(s.text, s.params).toString();
    if (top.isEmpty()) return prefix + PadNumber(1, digits);
    return prefix + PadNumber(SafeStrToInt64(top.mid(prefix.size(), digits).trimmed()) + 1, digits);
}
} // namespace

QString NextNumber(const QString& table, const QString& prefix, const QString& column, int width)
{
    return nextNumber(table, SqlText(), prefix, column, width);
}

QString NextNumberWhere(const QString& table, const SqlText& condition, const QString& prefix,
                        const QString& column, int width)
{
    return nextNumber(table, condition, prefix, column, width);
}

QString SysIniValue(const QString& section, const QString& key, const QString& emptyValue,
                    const QString& defaultValue)
{
    const QVariantList p{appState().SystemName, section, key};
    const QString where = QStringLiteral(" from sys_ini where SystemName = ? and ini1 = ? and ini2 = ?");
    // Counting first separates a missing row, which gives defaultValue, from an empty one, which
    // gives emptyValue; the second query alone would return an empty text for both.
    if (QueryScalarOn(QStringLiteral("select count(*)") + where, ConSample(), p).toInt() == 0)
        return defaultValue;
    const QString v = QueryScalarOn(QStringLiteral("select ini3") + where, ConSample(), p).toString();
    return v.isEmpty() ? emptyValue : v;
}
