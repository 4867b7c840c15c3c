// The work tables' layouts and their writing into the database.
#include "WorkTableParts.h"

#include "common/AppState.h"
#include "common/Sql.h"
#include "common/SqlDialect.h"
#include "data/Database.h"

#include <QSqlQuery>

namespace reports
{

// The suffix is read from the application state at each call; with the suffix 00, the base IO_RPT2
// gives IO_RPT200.
QString TableName(const char* base)
{
    return QString::fromLatin1(base) + appState().WorkTableSuffix;
}

// The column order built here is a contract with WriteWorkTables, which takes its column names
// from this list and pairs them by position with values it appends in a sequence of its own. A
// column added, dropped or moved here needs the same change there. Hours mode has 35 columns;
// sheet mode leaves out the first three and has 32.
schema::Table WorkTableLayout(bool sheetLayout)
{
    using schema::ColumnType;
    auto text = [](const QString& n, int w) { return schema::Column{n, ColumnType::Text, w}; };
    schema::Table t{TableName("IO_RPT2"), {}, {}};
    t.workTable = true;
    if (!sheetLayout) {
        t.columns.push_back(text(QStringLiteral("cno2"), 5));
        t.columns.push_back(text(QStringLiteral("cno4"), 10));
        t.columns.push_back(text(QStringLiteral("IODATE"), 10));
    }
    t.columns.push_back(text(QStringLiteral("IDNO"), 10));
    // The first period carries no number in these six names, giving iTime, iTime2 and iTime3,
    // while the pTime, ppic and pstat names below count from 1.
    for (const QString& n : {QString(), QStringLiteral("2"), QStringLiteral("3")}) {
        t.columns.push_back(text(QStringLiteral("iTime") + n, 6));
        t.columns.push_back(text(QStringLiteral("oTime") + n, 6));
        t.columns.push_back(text(QStringLiteral("ipic") + n, 200));
        t.columns.push_back(text(QStringLiteral("opic") + n, 200));
        t.columns.push_back(text(QStringLiteral("istat") + n, 2));
        t.columns.push_back(text(QStringLiteral("ostat") + n, 2));
    }
    for (int k = 1; k <= 3; ++k)
        t.columns.push_back(text(QStringLiteral("pTime%1").arg(k), 6));
    for (int k = 1; k <= 3; ++k)
        t.columns.push_back(text(QStringLiteral("ppic%1").arg(k), 200));
    for (int k = 1; k <= 3; ++k)
        t.columns.push_back(text(QStringLiteral("pstat%1").arg(k), 6));
    for (const char* n : {"scr", "scr2", "scr3"})
        t.columns.push_back({QString::fromLatin1(n), ColumnType::Integer, 0});
    t.columns.push_back(text(QStringLiteral("JOBTYPE"), 10));
    return t;
}

// Identity and date are followed by eight mark columns, matching cos[8] of LessonMarks. The writer
// appends that whole array, so both sizes must change together.
schema::Table LessonMarksLayout()
{
    using schema::ColumnType;
    schema::Table t{
        TableName("IO_RPT3"),
        {{QStringLiteral("IDNO"), ColumnType::Text, 100}, {QStringLiteral("IODATE"), ColumnType::Text, 10}},
        {}};
    for (int k = 1; k <= 8; ++k)
        t.columns.push_back({QStringLiteral("cos%1").arg(k), ColumnType::Text, 5});
    t.workTable = true;
    return t;
}

// Both work tables are rebuilt from nothing, whereas scores is kept and brought up to date,
// because it can hold rows of earlier runs. The work takes many statements, so undoing a run that
// throws halfway is left to the caller's transaction.
void WriteWorkTables(const QSqlDatabase& db, const WorkTables& wt)
{
    const SqlDialect& dialect = SqlDialect::of(db);
    const schema::Table marks = LessonMarksLayout();
    // The value loop below tests the same sheetLayout flag; if the two disagreed, names and values
    // would no longer line up.
    const schema::Table rows = WorkTableLayout(wt.sheetLayout);
    for (const schema::Table* t : {&marks, &rows}) {
        ExecOrThrow(QStringLiteral("drop table if exists ") + t->name, db);
        for (const QString& sql : database::createTableStatements(dialect, *t))
            ExecOrThrow(sql, db);
    }
    QStringList markColumns;
    for (const schema::Column& c : marks.columns)
        markColumns << c.name;
    QList<QVariantList> markValues;
    for (const LessonMarks& m : wt.marks) {
        QVariantList r{m.idno, m.date};
        for (const QString& c : m.cos)
            r << c;
        markValues << r;
    }
    InsertRows(db, marks.name, markColumns, markValues);

    QStringList rowColumns;
    for (const schema::Column& c : rows.columns)
        rowColumns << c.name;
    QList<QVariantList> rowValues;
    rowValues.reserve(wt.rows.size());
    for (const WorkRow& w : wt.rows) {
        QVariantList r;
        // The blank first value fills cno2, for which WorkRow has no member.
        if (!wt.sheetLayout) r << QString() << w.cno4 << w.date;
        r << w.idno;
        for (int p = 0; p < 3; ++p)
            r << w.iTime[p] << w.oTime[p] << w.ipic[p] << w.opic[p] << w.istat[p] << w.ostat[p];
        for (int k = 0; k < 3; ++k)
            r << w.pTime[k];
        for (int k = 0; k < 3; ++k)
            r << w.ppic[k];
        // WorkRow has no member for pstat1 to pstat3 either, but their places must be filled so
        // that the scores and JOBTYPE after them reach their own columns.
        r << QString() << QString() << QString();
        for (int p = 0; p < 3; ++p)
            r << w.scr[p];
        r << w.jobType;
        rowValues << r;
    }
    InsertRows(db, rows.name, rowColumns, rowValues);

    if (wt.scores.isEmpty()) return;
    // The rows already there for the class, so that a rerun updates them in place and writes
    // nothing when they stand as computed.
    QHash<QString, QPair<int, ScoreRow>> existing;
    // Being a set, it makes each class's stored rows be read once, however many scores the run has
    // for it.
    QSet<QString> classes;
    for (const ScoreRow& s : wt.scores)
        classes.insert(s.classKey);
    for (const QString& classKey : classes)
        for (const QSqlRecord& r : QueryRowsOn(
                 QStringLiteral("select RID, ID, INdex_key, rDateStart, Subject, rTimeStart, rTimeEnd, HOURS"
                                " from scores where INdex_key = ? order by RID"),
                 db, {classKey})) {
            const ScoreRow s{v(r, 1), v(r, 2), v(r, 3), v(r, 4), v(r, 5), v(r, 6), v(r, 7)};
            // Rows arrive by ascending RID, so when several share a key the lowest RID is kept,
            // and that row is the one compared and updated.
            if (!existing.contains(scoreKey(s))) existing.insert(scoreKey(s), {r.value(0).toInt(), s});
        }
    QList<QVariantList> inserts;
    for (const ScoreRow& s : wt.scores) {
        const auto it = existing.constFind(scoreKey(s));
        if (it == existing.constEnd()) {
            inserts << QVariantList{s.id, s.classKey, s.date, s.subject, s.timeStart, s.timeEnd, s.hours};
            continue;
        }
        const ScoreRow& old = it.value().second;
        // The other fields are part of the key, so these three are all that can differ. A stored
        // 09:00 to 10:00 is left alone when computed the same, and updated when the new end is
        // 11:00.
        if (old.timeStart == s.timeStart && old.timeEnd == s.timeEnd && old.hours == s.hours) continue;
        ExecOrThrow(QStringLiteral("update scores set rTimeStart = ?, rTimeEnd = ?, HOURS = ? where RID = ?"),
                    db, {s.timeStart, s.timeEnd, s.hours, it.value().first});
    }
    InsertRows(db, QStringLiteral("scores"),
               {QStringLiteral("ID"), QStringLiteral("INdex_key"), QStringLiteral("rDateStart"),
                QStringLiteral("Subject"), QStringLiteral("rTimeStart"), QStringLiteral("rTimeEnd"),
                QStringLiteral("HOURS")},
               inserts);
}
} // namespace reports
