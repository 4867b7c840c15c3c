#pragma once
// The spreadsheet copy of an export (.xlsx): what a spreadsheet program opens without turning
// identities, times, dates and station numbers into numbers (they are text cells, "00" stays
// "00"), with hours and counts as numbers. The agency's CSVs stay as they are beside it.
#include <QList>
#include <QString>
#include <QStringList>

enum class CellKind {
    Text,  // written as it stands, as text
    Number // written as a number when it reads as one, else as text
};

// One sheet: the header row, then the rows; `kinds` by column (a column without one is text).
// Written beside its name and put in place durably; false when it cannot be written.
bool WriteSpreadsheet(const QString& path, const QString& sheetName, const QStringList& header,
                      const QList<QStringList>& rows, const QList<CellKind>& kinds = {});
// The columns among `header` whose names are in `numberColumns` are numbers, the others text.
QList<CellKind> NumberColumns(const QStringList& header, const QStringList& numberColumns);
// The spreadsheet's name beside a CSV's: "a/b.csv" → "a/b.xlsx".
QString SpreadsheetNameOf(const QString& csvPath);
