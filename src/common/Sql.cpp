#include "Sql.h"
#include <QFile>
#include <QHash>
#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif
#include "AppState.h"
#include "DateText.h"
#include "Dialogs.h"
#include "IniFile.h"
#include "SqlDialect.h"

#include <QHash>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <memory>
#include <sqlite3.h>

QSqlDatabase Con1()
{
    return QSqlDatabase::database(QStringLiteral("Con1"), false);
}

QSqlDatabase ConSample()
{
    return QSqlDatabase::database(QStringLiteral("ConSample"), false);
}

namespace
{
// Prepared statements kept per connection and statement text: the station runs the same few
// statements for every check-in, and preparing them again costs a round trip each time.
QHash<QString, QHash<QString, QSqlQuery>>& statementCache()
{
    static QHash<QString, QHash<QString, QSqlQuery>> cache;
    return cache;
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
        if (!q.exec(sql)) throw DbError(q.lastError().text());
        return use(q);
    }
    QHash<QString, QSqlQuery>& prepared = statementCache()[db.connectionName()];
    auto it = prepared.find(sql);
    if (it == prepared.end()) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.prepare(sql)) throw DbError(q.lastError().text());
        it = prepared.insert(sql, std::move(q));
    }
    QSqlQuery& q = it.value();
    for (int i = 0; i < params.size(); ++i)
        q.bindValue(i, params[i]);
    if (!q.exec()) {
        const QString error = q.lastError().text();
        prepared.erase(it); // a failed statement is prepared afresh next time
        throw DbError(error);
    }
    auto result = use(q);
    q.finish();
    return result;
}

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
    const QMetaType type = f.metaType().isValid() ? f.metaType() : v.metaType();
    if (dateDefault && isDateType(type)) return QStringLiteral("1990/01/01");
    if (isTextType(type) || !type.isValid()) return QString();
    return 0;
}
} // namespace

void ForgetStatements(const QString& connectionName)
{
    statementCache().remove(connectionName);
}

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

void ForEachRow(const QString& sql, const QSqlDatabase& db, const QVariantList& params,
                const std::function<void(const QSqlQuery&)>& row)
{
    run(sql, db, params, [&row](QSqlQuery& q) {
        while (q.next())
            row(q);
        return true;
    });
}

void ExecOrThrow(const QString& sql, const QSqlDatabase& db, const QVariantList& params)
{
    run(sql, db, params, [](QSqlQuery&) { return true; });
}

bool ExecSilently(const QString& sql, const QVariantList& params)
{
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
        if (appState().dialogs) appState().dialogs->error(sql + QStringLiteral("執行失敗"));
        return false;
    }
}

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
    if (!current.trimmed().isEmpty()) out << current.trimmed();
    return out;
}

bool ExecBatch(const QString& text, const QSqlDatabase& db)
{
    const QStringList statements = SplitStatements(text);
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

bool ColumnExists(const QString& column, const QString& table, const QSqlDatabase& db)
{
    if (!TableExistsOn(table, db)) return false;
    const QSqlRecord r = db.record(SqlDialect::of(db).isPostgres() ? table.toLower() : table);
    for (int i = 0; i < r.count(); ++i)
        if (r.fieldName(i).trimmed().compare(column, Qt::CaseInsensitive) == 0) return true;
    return false;
}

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
    p << rid;
    ExecOrThrow(QStringLiteral("update %1 set %2 where RID = ?").arg(table, sets.join(QStringLiteral(", "))),
                Con1(), p);
}

namespace
{
QString nextNumber(const QString& table, const SqlText& condition, const QString& prefix,
                   const QString& column, int width)
{
    SqlText s;
    s.text = QStringLiteral("select %1 from %2 where ").arg(column, table);
    if (!condition.text.trimmed().isEmpty()) {
        s.text += QStringLiteral("(") + condition.text + QStringLiteral(") and ");
        s.params = condition.params;
    }
    if (prefix.isEmpty()) {
        s.text += column + QStringLiteral(" < ?");
        s.params << QStringLiteral("A");
    } else {
        // The prefix test is ordinal, as the numbers themselves are compared.
        s.text += QStringLiteral("%1 >= ? and %1 < ?").arg(column);
        s.params += PrefixRange(prefix);
    }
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
    if (QueryScalarOn(QStringLiteral("select count(*)") + where, ConSample(), p).toInt() == 0)
        return defaultValue;
    const QString v = QueryScalarOn(QStringLiteral("select ini3") + where, ConSample(), p).toString();
    return v.isEmpty() ? emptyValue : v;
}

QString TextBeforeColon(const QString& text)
{
    const int at = text.indexOf(QLatin1Char(':'));
    return (at < 0 ? text : text.left(at)).trimmed();
}

QString TextAfterColon(const QString& text)
{
    const int at = text.indexOf(QLatin1Char(':'));
    return (at < 0 ? text : text.mid(at + 1)).trimmed();
}

QString TextBeforeArrow(const QString& text)
{
    const int at = text.indexOf(QLatin1String("->"));
    return at < 0 ? QString() : text.left(at).trimmed();
}

QString TextAfterArrow(const QString& text)
{
    const int at = text.indexOf(QLatin1String("->"));
    return at < 0 ? text : text.mid(at + 2).trimmed().left(30);
}

namespace
{
QVariant asNumber(const QString& text)
{
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    if (!ok) throw ConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return d;
}

SqlText singleCondition(const QString& field, const QString& value, const QString& type,
                        const SqlDialect& dialect)
{
    const QString v = value.trimmed();
    QString op;
    for (const char* o : {">=", "<=", "<>"})
        if (v.startsWith(QLatin1String(o))) op = QLatin1String(o);
    if (op.isEmpty())
        for (const char* o : {"=", ">", "<"})
            if (v.startsWith(QLatin1String(o))) op = QLatin1String(o);
    const QString operand = v.mid(op.size(), 99).trimmed();
    const bool numeric = type.compare(QLatin1String("numeric"), Qt::CaseInsensitive) == 0;

    if (numeric) {
        if (op.isEmpty()) return {field + QStringLiteral(" = ?"), {asNumber(v)}};
        return {field + QLatin1Char(' ') + op + QStringLiteral(" ?"), {asNumber(operand)}};
    }
    if (type == QLatin1String("Boolean")) {
        bool ok = false;
        const bool b = TextToBool(v, &ok);
        if (!ok) throw ConvertError(QStringLiteral("'%1' is not a valid boolean value").arg(v));
        return {field + QStringLiteral(" = ?"), {b}};
    }
    if (v.left(2).compare(QLatin1String("IS"), Qt::CaseInsensitive) == 0)
        return {field + QStringLiteral(" IS NULL "), {}};
    if (!op.isEmpty()) {
        // Dates are stored as "YYYY/MM/DD" text; the operand is checked and written that way.
        const QVariant p = type == QLatin1String("Date")
                               ? QVariant(FormatDateText(QString(), ParseProcessDate(operand)))
                               : QVariant(operand);
        return {field + QLatin1Char(' ') + op + QStringLiteral(" ?"), {p}};
    }
    return {field + dialect.like() + QStringLiteral("?"), {v + QLatin1Char('%')}};
}
} // namespace

SqlText ConditionText(const QString& field, const QString& value, const QString& type,
                      const SqlDialect& dialect)
{
    const QString v = value.trimmed();
    const QString upper = v.toUpper();
    if (upper.contains(QLatin1String(" OR "))) {
        QStringList parts;
        QVariantList params;
        QString rest = v;
        while (true) {
            const int at = rest.toUpper().indexOf(QLatin1String(" OR "));
            const SqlText one = singleCondition(field, at < 0 ? rest : rest.left(at), type, dialect);
            parts << one.text;
            params += one.params;
            if (at < 0) break;
            rest = rest.mid(at + 4);
        }
        return {QStringLiteral("(") + parts.join(QStringLiteral(" OR ")) + QStringLiteral(")"), params};
    }
    const int open = v.indexOf(QLatin1Char('('));
    const int close = v.lastIndexOf(QLatin1Char(')'));
    if (upper.contains(QLatin1String("IN")) && open >= 0 && close > open) {
        QStringList marks;
        QVariantList params;
        for (const QString& item : v.mid(open + 1, close - open - 1).split(QLatin1Char(','))) {
            marks << QStringLiteral("?");
            params << item.trimmed();
        }
        return {field + QStringLiteral(" IN (") + marks.join(QStringLiteral(", ")) + QStringLiteral(")"),
                params};
    }
    return singleCondition(field, v, type, dialect);
}

SqlText AnyFieldLike(const QString& fields, const QString& value, const SqlDialect& dialect)
{
    if (!fields.contains(QLatin1Char('|'))) return {};
    QStringList parts;
    QVariantList params;
    for (const QString& f : fields.split(QLatin1Char('|'))) {
        parts << f.trimmed() + dialect.like() + QStringLiteral("?");
        params << value.trimmed() + QLatin1Char('%');
    }
    return {QStringLiteral(" ( ") + parts.join(QStringLiteral(" Or ")) + QStringLiteral(" ) "), params};
}

namespace
{
bool isAllLowerLatin(const QString& s)
{
    if (s.isEmpty() || s.at(0).unicode() >= 0x2E80) // a Chinese first character
        return false;
    return s == s.toLower();
}
} // namespace

SqlText BuildWhereFromFilters(const QList<FilterBox>& boxes, const QString& base, const QString& subBase,
                              const QString& subField, const SqlDialect& dialect)
{
    SqlText main{base, {}};
    SqlText sub;
    bool firstMain = true;
    bool firstSub = true;
    auto sep = [](bool& first) {
        const QString s = first ? QStringLiteral(" where ") : QStringLiteral(" and ");
        first = false;
        return s;
    };
    for (const FilterBox& box : boxes) {
        const QString value = box.isCombo ? TextBeforeColon(box.text) : box.text;
        const QString target = box.isCombo ? box.hint : TextAfterColon(box.hint);
        if (value.trimmed().isEmpty()) continue;
        QString type = QStringLiteral("string");
        if (isAllLowerLatin(target)) type = QStringLiteral("numeric");
        const QString kind = TextBeforeColon(box.hint);
        if (kind == QLatin1String("Date"))
            type = QStringLiteral("Date");
        else if (kind == QLatin1String("Numeric"))
            type = QStringLiteral("Numeric");
        else if (kind == QLatin1String("Stringc"))
            type = QStringLiteral("string");
        QString field = TextAfterArrow(target);
        if (type == QLatin1String("numeric")) field = dialect.numericValue(field);

        if (target.contains(QLatin1String("->"))) {
            sub.text += sep(firstSub) + field + dialect.like() + QStringLiteral("?");
            sub.params << value.trimmed() + QLatin1Char('%');
        } else if (target.contains(QLatin1Char('|'))) {
            const SqlText any = AnyFieldLike(target, value, dialect);
            main.text += sep(firstMain) + any.text;
            main.params += any.params;
        } else {
            const SqlText c = ConditionText(field, value, type, dialect);
            main.text += sep(firstMain) + c.text;
            main.params += c.params;
        }
    }
    if (!sub.text.isEmpty()) {
        main.text +=
            sep(firstMain) + subField + QStringLiteral(" in ( ") + subBase + sub.text + QStringLiteral(") ");
        main.params += sub.params;
    }
    return main;
}

QString NextGridSort(const QString& current, const QString& field)
{
    if (field.isEmpty() || field.contains(QLatin1String("LOOKUP"), Qt::CaseInsensitive) ||
        field.startsWith(QLatin1String("CAL"), Qt::CaseInsensitive))
        return {};
    return current == field ? field + QStringLiteral(" DESC") : field;
}

Transaction::Transaction(QSqlDatabase db) : db_(std::move(db))
{
    open_ = db_.transaction();
}

Transaction::~Transaction()
{
    if (open_) db_.rollback();
}

void Transaction::commit()
{
    if (open_ && !db_.commit()) throw DbError(db_.lastError().text());
    open_ = false;
}

namespace
{
// Stations on one machine queue for a file's write lock in the kernel (flock on a file beside the
// database), woken in turn when the holder is done, rather than each polling SQLite's lock. A
// station that cannot open the queue file (another user's folder, another platform) waits on
// SQLite's lock alone, through the busy handler.
int writerQueue(const QString& databasePath)
{
#ifdef Q_OS_UNIX
    // A database in memory has no file to queue beside (and no other station).
    if (databasePath.isEmpty() || databasePath == QLatin1String(":memory:")) return -1;
    static QHash<QString, int> open;
    const auto it = open.constFind(databasePath);
    if (it != open.constEnd()) return it.value();
    const QByteArray path = QFile::encodeName(databasePath + QStringLiteral(".writer"));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    open.insert(databasePath, fd);
    return fd;
#else
    Q_UNUSED(databasePath);
    return -1;
#endif
}

void lockQueue(int fd)
{
#ifdef Q_OS_UNIX
    if (fd >= 0)
        while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
#else
    Q_UNUSED(fd);
#endif
}

void unlockQueue(int fd)
{
#ifdef Q_OS_UNIX
    if (fd >= 0) ::flock(fd, LOCK_UN);
#else
    Q_UNUSED(fd);
#endif
}
} // namespace

WriteUnit::WriteUnit(QSqlDatabase db, const QString& lockKey) : db_(std::move(db))
{
    postgres_ = SqlDialect::of(db_).isPostgres();
    if (postgres_) {
        if (!db_.transaction()) throw DbError(db_.lastError().text());
        try {
            ExecOrThrow(QStringLiteral("select pg_advisory_xact_lock(hashtextextended(?, 0))"), db_,
                        {lockKey});
        } catch (const DbError&) {
            db_.rollback(); // the destructor of an unfinished unit does not run
            throw;
        }
        open_ = true;
    } else {
        queue_ = writerQueue(db_.databaseName());
        lockQueue(queue_);
        try {
            ExecOrThrow(QStringLiteral("BEGIN IMMEDIATE"), db_);
        } catch (const DbError&) {
            unlockQueue(queue_); // the destructor of an unfinished unit does not run
            throw;
        }
        open_ = true;
    }
}

WriteUnit::~WriteUnit()
{
    unlockQueue(queue_);
    if (!open_) return;
    if (postgres_) {
        db_.rollback();
    } else {
        QSqlQuery q(db_);
        q.exec(QStringLiteral("ROLLBACK"));
    }
}

void WriteUnit::commit()
{
    if (!open_) return;
    open_ = false;
    if (postgres_) {
        if (!db_.commit()) throw DbError(db_.lastError().text());
    } else {
        ExecOrThrow(QStringLiteral("COMMIT"), db_);
    }
    unlockQueue(queue_);
    queue_ = -1;
}

RunLock::RunLock(QSqlDatabase db, const QString& name) : db_(std::move(db)), name_(name)
{
    postgres_ = SqlDialect::of(db_).isPostgres();
    if (postgres_) {
        ExecOrThrow(QStringLiteral("select pg_advisory_lock(hashtextextended(?, 0))"), db_, {name_});
        return;
    }
#ifdef Q_OS_UNIX
    const QByteArray path = QFile::encodeName(db_.databaseName() + QLatin1Char('.') + name_);
    fd_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    lockQueue(fd_);
#endif
}

RunLock::~RunLock()
{
    if (postgres_) {
        QSqlQuery q(db_);
        q.prepare(QStringLiteral("select pg_advisory_unlock(hashtextextended(?, 0))"));
        q.addBindValue(name_);
        q.exec();
        return;
    }
#ifdef Q_OS_UNIX
    if (fd_ >= 0) ::close(fd_); // closing the description releases its lock
#endif
}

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
sqlite3* sqliteHandle(const QSqlDatabase& db)
{
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) return nullptr;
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
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(st, sqlite3_finalize);
    for (const QVariantList& r : rows) {
        for (int c = 0; c < r.size(); ++c) {
            const QVariant& v = r[c];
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
                sqlite3_bind_text(st, at, text.constData(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
            }
            }
        }
        if (sqlite3_step(st) != SQLITE_DONE) throw DbError(QString::fromUtf8(sqlite3_errmsg(h)));
        sqlite3_reset(st);
    }
}
} // namespace

void InsertRows(const QSqlDatabase& db, const QString& table, const QStringList& columns,
                const QList<QVariantList>& rows)
{
    if (rows.isEmpty()) return;
    for (const QVariantList& r : rows)
        if (r.size() != columns.size()) throw DbError(QStringLiteral("InsertRows: column count"));
    if (SqlDialect::of(db).isPostgres()) {
        // The server reads the rows from one JSON text into records of the table's own type. A
        // column of texts only leaves its empty values out (most work-table cells are empty) and
        // takes them back as empty texts.
        QList<bool> texts(columns.size(), true);
        for (const QVariantList& r : rows)
            for (qsizetype c = 0; c < columns.size(); ++c)
                if (r[c].isNull() || r[c].metaType().id() != QMetaType::QString) texts[c] = false;
        QString json;
        json.reserve(rows.size() * columns.size() * 6);
        QStringList keys;
        for (const QString& c : columns)
            keys << jsonString(c.toLower()) + QLatin1Char(':');
        json += QLatin1Char('[');
        for (qsizetype r = 0; r < rows.size(); ++r) {
            json += r ? QStringLiteral(",{") : QStringLiteral("{");
            bool first = true;
            for (qsizetype c = 0; c < columns.size(); ++c) {
                const QVariant& v = rows[r][c];
                if (texts[c] && v.toString().isEmpty()) continue;
                if (!first) json += QLatin1Char(',');
                first = false;
                json += keys[c];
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
        for (qsizetype c = 0; c < columns.size(); ++c)
            select << (texts[c] ? QStringLiteral("coalesce(%1, '')").arg(columns[c]) : columns[c]);
        ExecOrThrow(
            QStringLiteral(
                "insert into %1 (%2) select %3 from json_populate_recordset(null::%1, cast(? as json))")
                .arg(table, columns.join(QStringLiteral(", ")), select.join(QStringLiteral(", "))),
            db, {json});
        return;
    }
    insertRowsSqlite(db, table, columns, rows);
}
