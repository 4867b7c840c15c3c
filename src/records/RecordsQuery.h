#pragma once
// The records browser's rules: the records of the filter boxes with the registrants' names, the
// counts per IO type, the sort of a title click, and the photograph of a record. No widgets.
#include "common/Sql.h"

#include <QList>
#include <QString>
#include <QStringList>

// The grid's fields, in column order; the last four are hidden.
QStringList RecordsGridFields();
QStringList RecordsGridTitles(const QString& storageKind);

struct RecordsResult {
    QList<QStringList> rows; // the texts of RecordsGridFields() per record
    QList<int> rids;
    int counts[6] = {0, 0, 0, 0, 0, 0}; // records of IO types "0" to "5" under the same filters
};
// The records of the filter boxes ordered by `order` (a column name, or one followed by " DESC";
// RID when empty), the registrants of classKey naming them. Throws DbError, or ConvertError for a
// filter value that is not of its column's kind.
RecordsResult QueryRecords(const QList<FilterBox>& boxes, const QString& classKey, const QString& order);

// The sort after a click on a grid field's title: the column the field sorts by (IODateCal by
// IODATE, IotypeCal by IOTYPE, IOWAYCal by IOWay, CalID by IDNO), descending when it was already
// that column ascending; empty for the lookup columns, which do not sort.
QString NextRecordsSort(const QString& current, const QString& gridField);

// The IO type list: an empty entry, "0:簽到", "1:簽退", "2:"–"5:" with the station's captions,
// "9:點名"; and the way list.
QStringList IoTypeEntries();
QStringList IoWayEntries();

// The photograph of the record of that number, by the class key's naming (RecordPhotoFile); empty
// when the record is gone.
QString PhotoOfRecord(const QString& classKey, int rid);
