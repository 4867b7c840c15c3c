#pragma once
#include "common/SqlDialect.h"

#include <QString>
#include <QStringList>
#include <vector>

// The tables of the attendance database, defined once; the statements that create them are
// generated for each engine by the dialect (SqlDialect).
namespace schema
{

// The kinds of column (the dialect writes each in its engine's DDL).
using ColumnType = SqlColumnKind;

struct Column {
    QString name;
    ColumnType type;
    int width = 0; // characters, for Text
};

struct Index {
    QString name;
    QStringList columns; // column names, or expressions (holding "(") written as they stand
    bool unique = false;
};

struct Table {
    QString name;
    std::vector<Column> columns;
    std::vector<Index> indexes;
    // A report's work table: dropped and made again by every run, so a server keeps it out of its
    // write-ahead log (nothing of it needs to survive a crash).
    bool workTable = false;

    const Column* column(const QString& name) const;
};

const std::vector<Table>& tables();
const Table* table(const QString& name); // names compared without regard to case

// The record columns that stay with the station's database and are no column of the agency's
// record file: a record's own identity (RecordUid) and its photograph's face check (FaceCheck).
bool StationOwnRecordColumn(const QString& column);

// Declared width of a text column, or 0.
int columnWidth(const QString& table, const QString& column);

// Layout version of databases made from this schema (the "DBVersion" code row).
QString layoutVersion();

// The table that records the salted verifier of the database password in an embedded file.
inline QString guardTable()
{
    return QStringLiteral("DBGuard");
}

} // namespace schema
