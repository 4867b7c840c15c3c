#pragma once
// The working database of the harnesses that write records: the whole schema in memory under the
// program's connection, with one class of its own ("11300000002") that no input may change.
#include "common/Sql.h"
#include "data/Database.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

inline const QString kOtherClass = QStringLiteral("11300000002");

// The database, made once; every call empties the class tables and puts the other class back.
inline void ResetFuzzDatabase()
{
    static bool made = false;
    if (!made) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("Con1"));
        db.setDatabaseName(QStringLiteral(":memory:"));
        if (!db.open() || !database::createSchema(db).isEmpty()) std::abort();
        made = true;
    }
    QSqlQuery q(Con1());
    for (const char* table : {"Courses", "Course", "Booking", "PSIO", "PSIO_Audit"})
        q.exec(QStringLiteral("delete from ") + QLatin1String(table));
    const QString k = kOtherClass;
    q.exec(QStringLiteral("insert into Courses (CourseId, Echelon, Course) values ('%1', '00', '另一班')").arg(k));
    q.exec(QStringLiteral("insert into Course (INDEX_KEY, DateStart, TimeStart, TimeEnd) values "
                          "('%101', '2024/05/20', '09:00', '12:00')")
               .arg(k));
    q.exec(QStringLiteral("insert into Booking (INDEX_KEY, ID, NAME) values ('%100', 'A123412345', '王小明')").arg(k));
    q.exec(QStringLiteral("insert into PSIO (INDEX_KEY, IDNO, IODATE, IOTIME, IOTYPE, DOOR, IOWay, NTP) values "
                          "('%101', 'A123412345', '1130520', '085900', '1', '01', '1', 'Y')")
               .arg(k));
}

// Every row of the table whose key column begins with the other class's number, as text; the
// columns named are the ones compared.
inline QStringList OtherClassRows(const QString& table, const QString& keyColumn, const QString& columns)
{
    QStringList out;
    QSqlQuery q(Con1());
    q.exec(QStringLiteral("select %1 from %2 where %3 like '%4%' order by 1").arg(columns, table, keyColumn, kOtherClass));
    while (q.next()) {
        QStringList values;
        for (int i = 0; i < q.record().count(); ++i)
            values << q.value(i).toString();
        out << values.join(QLatin1Char('|'));
    }
    return out;
}

// The other class's rows in every class table, with the columns no input may change.
inline QStringList OtherClassState(const QString& recordColumns)
{
    return OtherClassRows(QStringLiteral("Courses"), QStringLiteral("CourseId"), QStringLiteral("*")) +
           OtherClassRows(QStringLiteral("Course"), QStringLiteral("INDEX_KEY"), QStringLiteral("*")) +
           OtherClassRows(QStringLiteral("Booking"), QStringLiteral("INDEX_KEY"), QStringLiteral("*")) +
           OtherClassRows(QStringLiteral("PSIO"), QStringLiteral("INDEX_KEY"), recordColumns);
}
