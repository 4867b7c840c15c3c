#include "Conversion.h"

#include "common/AppState.h"
#include "common/DateText.h"
#include "common/Files.h"
#include "common/Sql.h"
#include "data/Backup.h"
#include "data/DataModule.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "data/ServerRoles.h"
#include "reports/WorkTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>

namespace
{
// Connection names, not file names. CompletedRecordKey finds the old database by the name it is
// given, so kOld has to be open while PSIO is carried.
const QString kOld = QStringLiteral("ConvOld");
const QString kNew = QStringLiteral("ConvNew");

enum class Kind { Text, Integer, Boolean, Other };

// Gives the kind of a target column. Every type but Text, Memo and Boolean counts as Integer, so a
// target is never Other; only old columns can be.
Kind kindOf(const schema::Column& c)
{
    switch (c.type) {
    case schema::ColumnType::Text:
    case schema::ColumnType::Memo:
        return Kind::Text;
    case schema::ColumnType::Boolean:
        return Kind::Boolean;
    default:
        return Kind::Integer;
    }
}

// The kind of an old column by its declared type (the driver reads SMALLINT as text).
Kind kindOfDeclared(const QString& declared)
{
    // The declared type is matched by parts of its name: SMALLINT gives Integer, VARCHAR(20) gives
    // Text, and DATETIME matches nothing and becomes Other, which genericCopy copies unchanged.
    const QString t = declared.toUpper();
    if (t.contains(QLatin1String("BOOL")) || t == QLatin1String("BIT") || t == QLatin1String("YESNO"))
        return Kind::Boolean;
    if (t.contains(QLatin1String("INT"))) return Kind::Integer;
    if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("TEXT")) ||
        t.contains(QLatin1String("CLOB")) || t.contains(QLatin1String("MEMO")))
        return Kind::Text;
    return Kind::Other;
}

// The declared kinds of the columns of an old table.
QHash<QString, Kind> declaredKinds(const QSqlDatabase& db, const QString& table)
{
    // In each row of table_info, value 1 is the column name and value 2 its declared type.
    QHash<QString, Kind> out;
    ForEachRow(QStringLiteral("pragma table_info(\"%1\")").arg(table), db, {}, [&out](const QSqlQuery& q) {
        out.insert(q.value(1).toString(), kindOfDeclared(q.value(2).toString()));
    });
    return out;
}

// Returns the name as the file spells it, whatever the case asked for, or an empty string when
// there is no such table.
QString findTable(const QSqlDatabase& db, const QString& name)
{
    for (const QString& t : db.tables())
        if (t.compare(name, Qt::CaseInsensitive) == 0) return t;
    return {};
}

struct Carry {
    QString table;
    QString olderName; // read from this table when the old file has it
    // The rows keep their numbers (an old file that numbers them by RID): the audit trail, the
    // review marks and the seals name records and audit rows by number.
    bool keepNumbers = false;
};

class Converter
{
public:
    Converter(QSqlDatabase oldDb, QSqlDatabase newDb, ConversionProgress progress)
        : old_(std::move(oldDb)), new_(std::move(newDb)), progress_(std::move(progress))
    {
    }

    // A column of the new table and where its values come from in the old one.
    struct Pair {
        int oldIndex;
        const schema::Column* column;
        Kind from;
        bool yesNo;  // Boolean into a non-Boolean column
        bool unique; // of a unique index: keeps its NULLs (an empty text would be one value many rows share)
    };

    // The new table's columns the old one has (its record number only when numbers are kept).
    static QList<Pair> pairsOf(const Carry& c, const schema::Table* target, const QSqlRecord& oldColumns,
                               const QHash<QString, Kind>& oldKinds, const QString& key)
    {
        QSet<QString> unique;
        for (const schema::Index& ix : target->indexes)
            if (ix.unique)
                for (const QString& col : ix.columns)
                    unique.insert(col);
        QList<Pair> pairs;
        for (const schema::Column& col : target->columns) {
            if (col.name.compare(QLatin1String("RID"), Qt::CaseInsensitive) == 0) {
                if (c.keepNumbers && key == QLatin1String("RID"))
                    pairs << Pair{oldColumns.indexOf(key), &col, Kind::Other, false, false};
                continue;
            }
            const int i = oldColumns.indexOf(col.name);
            if (i < 0 || oldColumns.fieldName(i) == key ||
                oldColumns.fieldName(i) == QStringLiteral("識別碼"))
                continue;
            // Same kind: copied; a Boolean into another kind: "Y"/"N"; any other difference: empty.
            const Kind from = oldKinds.value(oldColumns.fieldName(i), Kind::Other);
            pairs << Pair{i, &col, from, from == Kind::Boolean && kindOf(col) != Kind::Boolean,
                          unique.contains(col.name)};
        }
        return pairs;
    }

    // One old row's values for the new table's columns.
    static QVariantList valuesOf(const QSqlQuery& q, const QList<Pair>& pairs)
    {
        QVariantList values;
        for (const Pair& p : pairs) {
            const QVariant v = q.value(p.oldIndex);
            const Kind to = kindOf(*p.column);
            if (v.isNull() && p.unique)
                values << QVariant();
            else if (p.yesNo)
                values << (v.toBool() ? QStringLiteral("Y") : QStringLiteral("N"));
            else if (p.from == to || p.from == Kind::Other)
                values << v;
            else
                values << QVariant(); // another type: left empty
        }
        return values;
    }

    // Copies the rows of one table; returns the rows carried. Throws DbError.
    int genericCopy(const Carry& c, bool completeKeys)
    {
        QString source = c.olderName.isEmpty() ? QString() : findTable(old_, c.olderName);
        if (source.isEmpty()) source = findTable(old_, c.table);
        tell(QStringLiteral("資料表：") + c.table + QStringLiteral(" 轉換中 "), {}, 0, 0);
        if (source.isEmpty()) return 0; // not in the old file: the next table
        const QSqlRecord oldColumns = old_.record(source);
        const QString key = oldColumns.indexOf(QStringLiteral("識別碼")) >= 0 ? QStringLiteral("識別碼")
                                                                              : QStringLiteral("RID");
        const QList<Pair> pairs =
            pairsOf(c, schema::table(c.table), oldColumns, declaredKinds(old_, source), key);
        QStringList columns;
        for (const Pair& p : pairs)
            columns << p.column->name;
        const int k = static_cast<int>(columns.indexOf(QStringLiteral("INDEX_KEY")));
        const int d = static_cast<int>(columns.indexOf(QStringLiteral("IODATE")));
        const int total =
            QueryScalarOn(QStringLiteral("select count(*) from \"%1\"").arg(source), old_).toInt();
        QList<QVariantList> rows;
        int done = 0;
        ForEachRow(QStringLiteral("select * from \"%1\" order by \"%2\"").arg(source, key), old_, {},
                   [&](const QSqlQuery& q) {
                       ++done;
                       if (q.value(key).toString().trimmed().isEmpty()) return;
                       // The screen is told every 256 rows: a million rows still convert quickly.
                       if (done % 256 == 0 || done == total)
                           tell({},
                                QString::number(total) + QStringLiteral("筆之 第 ") + QString::number(done) +
                                    QStringLiteral("      "),
                                done, total + 1);
                       QVariantList values = valuesOf(q, pairs);
                       if (completeKeys && k >= 0 && d >= 0)
                           values[k] = CompletedRecordKey(values[k].toString(), values[d].toString(), kOld);
                       rows << values;
                   });
        InsertRows(new_, c.table, columns, rows);
        tell(c.table + QStringLiteral("     Process finish  "), {}, total + 1, total + 1);
        return static_cast<int>(rows.size());
    }

    // Merges the codes into the template's rows instead of appending them: a pair of CODE_TYPE and
    // CODE_SEQ already in the new file is updated, an unknown one is inserted.
    void mergeCodes()
    {
        const QString source = findTable(old_, QStringLiteral("SYS_CODE"));
        tell(QStringLiteral("資料表：SYS_CODE 轉換中 "), {}, 0, 0);
        if (source.isEmpty()) return;
        const QStringList carried{QStringLiteral("CODE_DESC"), QStringLiteral("MARK"),
                                  QStringLiteral("TableName"), QStringLiteral("Orders")};
        ForEachRow(
            QStringLiteral("select CODE_TYPE, CODE_SEQ, CODE_DESC, MARK, TableName, Orders, RW from \"%1\"")
                .arg(source),
            old_, {}, [&](const QSqlQuery& q) {
                // Old rows with this RW value are not carried; the new file keeps whatever the
                // template has for them.
                if (q.value(6).toString() == QLatin1String("0000000")) return;
                const QVariantList key{q.value(0), q.value(1)};
                // No match gives a null value, which toInt() turns into 0, so 0 stands for "not
                // there yet". When several rows share the pair, the one with the lowest RID is
                // updated.
                const int rid =
                    QueryScalarOn(QStringLiteral("select RID from SYS_CODE where CODE_TYPE = ? and"
                                                 " CODE_SEQ = ? order by RID"),
                                  new_, key)
                        .toInt();
                if (rid == 0) {
                    ExecOrThrow(
                        QStringLiteral("insert into SYS_CODE (CODE_TYPE, CODE_SEQ, CODE_DESC, MARK,"
                                       " TableName, Orders, RW) values (?, ?, ?, ?, ?, ?, ?)"),
                        new_,
                        {q.value(0), q.value(1), q.value(2), q.value(3), q.value(4), q.value(5), q.value(6)});
                } else {
                    // The template's row takes the station's values but keeps its RW.
                    ExecOrThrow(QStringLiteral("update SYS_CODE set CODE_DESC = ?, MARK = ?, TableName = ?,"
                                               " Orders = ? where RID = ?"),
                                new_, {q.value(2), q.value(3), q.value(4), q.value(5), rid});
                }
            });
    }

    // Only HelpText2 is taken over, and only by update: an old note whose helpID and JobScreen are
    // not in the template has no row to go to and is dropped.
    void mergeNotes()
    {
        const QString source = findTable(old_, QStringLiteral("SYS_Help"));
        tell(QStringLiteral("資料表：SYS_Help 轉換中 "), {}, 0, 0);
        if (source.isEmpty()) return;
        ForEachRow(
            QStringLiteral("select helpID, JobScreen, HelpText2 from \"%1\"").arg(source), old_, {},
            [&](const QSqlQuery& q) {
                ExecOrThrow(
                    QStringLiteral("update SYS_Help set HelpText2 = ? where helpID = ? and JobScreen = ?"),
                    new_, {q.value(2), q.value(0), q.value(1)});
            });
    }

private:
    void tell(const QString& table, const QString& row, int done, int total)
    {
        // The progress function is optional and empty by default; calling an empty std::function
        // would throw.
        if (progress_) progress_(table, row, done, total);
    }

    QSqlDatabase old_, new_;
    ConversionProgress progress_;
};

// A file that is not there counts as removed, so the result is empty unless an existing file
// resists.
QString removeFile(const QString& path)
{
    if (QFileInfo::exists(path) && !QFile::remove(path)) return QStringLiteral("無法刪除檔案：") + path;
    return {};
}

// The rows of a table of a file, counted on a connection.
int countOn(const QSqlDatabase& db, const QString& table)
{
    return QueryScalarOn(QStringLiteral("select count(*) from \"%1\"").arg(table), db).toInt();
}
} // namespace

QString CompletedRecordKey(const QString& indexKey, const QString& ioDate, const QString& oldConnection)
{
    // A 15-character key splits into 11 characters that begin Course.INDEX_KEY and 4 that equal
    // CNo4: "ABCDEFGHIJK1234" looks for keys starting with "ABCDEFGHIJK" and a CNo4 of "1234".
    if (indexKey.size() != 15) return indexKey;
    const QString date = RocToGregorian(ioDate);
    const QVariantList range = PrefixRange(indexKey.left(11));
    const QString start =
        QueryScalarOn(QStringLiteral("select TimeStart from Course where INDEX_KEY >= ? and"
                                     " INDEX_KEY < ? and CNo4 = ? and DateStart = ? order by RID"),
                      QSqlDatabase::database(oldConnection, false),
                      {range[0], range[1], indexKey.mid(11, 4), date})
            .toString();
    // Without a matching lesson start is empty and the key comes back as it was; with several, the
    // one with the lowest RID gives the time.
    return indexKey + start;
}

namespace
{
// Every table carried from the old file into the new one in one transaction, then the new file
// checked: intact, and every carried row there. Empty when it holds, else the text for the user.
QString carryTables(const QSqlDatabase& oldDb, const QSqlDatabase& newDb, const QString& temp,
                    const ConversionProgress& progress)
{
    QString error;
    Transaction tx(newDb);
    Converter c(oldDb, newDb, progress);
    const QList<Carry> tables{{QStringLiteral("LOG"), {}, false},
                              {QStringLiteral("Courses"), QStringLiteral("課程基本資料"), false},
                              {QStringLiteral("Course"), {}, false},
                              {QStringLiteral("Booking"), QStringLiteral("報名資料"), false},
                              {QStringLiteral("TimeLog"), {}, false}};
    QList<QPair<QString, int>> expected;
    for (const Carry& t : tables)
        expected << qMakePair(t.table, countOn(newDb, t.table) + c.genericCopy(t, false));
    c.mergeCodes();
    c.mergeNotes();
    // The records, their audit trail and the seals keep their numbers; the desk's refusals and
    // set-aside records come along as they are.
    for (const Carry& t :
         {Carry{QStringLiteral("PSIO"), {}, true}, Carry{QStringLiteral("PSIO_Audit"), {}, true},
          Carry{QStringLiteral("ClassSeal"), {}, true}, Carry{QStringLiteral("SwipeRefusal"), {}, false},
          Carry{QStringLiteral("SetAside"), {}, false}})
        expected << qMakePair(t.table, countOn(newDb, t.table) + c.genericCopy(t, t.table == "PSIO"));
    tx.commit();
    if (QueryScalarOn(QStringLiteral("pragma integrity_check"), newDb).toString() != QLatin1String("ok"))
        error = QStringLiteral("新資料庫檢查失敗：") + temp;
    for (const auto& [table, rows] : expected)
        if (error.isEmpty() && countOn(newDb, table) != rows)
            error = QStringLiteral("新資料庫筆數不符：") + table;
    return error;
}
} // namespace

QString ConvertWorkingDatabase(const QString& backup, const ConversionProgress& progress)
{
    if (database::OnServer(Con1())) {
        // A server is upgraded in place: the backup, then the new tables and columns and the
        // template's version in one transaction.
        if (const QString e = BackupWorkingDatabase(backup); !e.isEmpty()) return e;
        return database::upgradeLayoutInPlace(Con1(), DataModule::templateLayoutVersion());
    }
    const QString working = Con1().databaseName();
    const QString temp = QFileInfo(working).dir().filePath(QStringLiteral("QuendraTemp.mdb"));
    // 1. A checked backup before anything else.
    if (const QString e = BackupWorkingDatabase(backup); !e.isEmpty()) return e;
    // 2. The new file from the template.
    for (const QString& f : {temp, temp + QStringLiteral("-wal"), temp + QStringLiteral("-shm")})
        if (const QString e = removeFile(f); !e.isEmpty()) return e;
    if (!CopyPrivate(appState().samplePath(), temp))
        return QStringLiteral("無法建立暫存資料庫：") + temp + QStringLiteral("（範本：") +
               appState().samplePath() + QStringLiteral("）");

    QString error;
    {
        error = database::openSqliteFileReadOnly(kOld, working, appState().DatabasePassword);
        if (error.isEmpty()) error = database::openSqliteFile(kNew, temp, appState().DatabasePassword, false);
        // A template of an earlier build may lack a table of this one.
        if (error.isEmpty()) error = database::upgradeLayoutInPlace(QSqlDatabase::database(kNew, false));
        if (error.isEmpty()) {
            const QSqlDatabase oldDb = QSqlDatabase::database(kOld, false);
            const QSqlDatabase newDb = QSqlDatabase::database(kNew, false);
            try {
                // 3. The new file is checked: intact, every carried row there.
                error = carryTables(oldDb, newDb, temp, progress);
            } catch (const DbError& e) {
                error = e.text();
            }
        }
        database::closeConnection(kOld);
        database::closeConnection(kNew);
    }
    if (!error.isEmpty()) {
        QFile::remove(temp);
        return error;
    }
    // 4. One rename puts the new file in place; no log of the old file may be left to replay.
    database::closeConnection(QStringLiteral("Con1"));
    if (QFileInfo::exists(working + QStringLiteral("-wal")) &&
        QFileInfo(working + QStringLiteral("-wal")).size() > 0)
        error = QStringLiteral("資料庫仍有其他程式使用中，請關閉其他簽到程式後再轉換");
    else if (QFileInfo::exists(temp + QStringLiteral("-wal")))
        error = QStringLiteral("新資料庫尚未寫完：") + temp;
    else {
        QFile::remove(working + QStringLiteral("-wal"));
        QFile::remove(working + QStringLiteral("-shm"));
        if (!PlaceDurably(temp, working)) error = QStringLiteral("無法置換資料庫：") + working;
    }
    if (!error.isEmpty()) QFile::remove(temp);
    const DataModule::OpenOutcome reopened = DataModule::openWorkingDatabase();
    if (error.isEmpty() && !reopened.errors.isEmpty()) error = reopened.errors.join(QLatin1Char('\n'));
    return error;
}
