/*
 * Turns the filter boxes into the rows of the records grid and answers the grid's smaller
 * questions: the next sort, the entries of the two lists, the photograph of a record. QueryRecords
 * first reads the class's registrants into a map, then walks the matching PSIO records once,
 * filling row texts, record numbers and counts together. The fields, the titles and the row texts
 * are three lists held together only by position, so a column added to one must be added to the
 * others at the same place. Nothing is kept between calls; the current sort travels in and out as
 * text.
 */
#include "RecordsQuery.h"

#include "common/AppState.h"
#include "common/DateText.h"
#include "common/IniFile.h"
#include "common/SqlDialect.h"
#include "data/DataModule.h"
#include "records/RecordKinds.h"

#include <QFileInfo>
#include <QHash>
#include <QSqlQuery>

namespace
{
QString gregorianDash(const QString& roc)
{
    return RocToGregorian(roc).replace(QLatin1Char('/'), QLatin1Char('-'));
}
} // namespace

QStringList RecordsGridFields()
{
    return {QStringLiteral("DOOR"),     QStringLiteral("CalID"),       QStringLiteral("NameLookup"),
            QStringLiteral("IODATE"),   QStringLiteral("IOTIME"),      QStringLiteral("IotypeCal"),
            QStringLiteral("IOWAYCal"), QStringLiteral("INDEX_KEY"),   QStringLiteral("NTP"),
            QStringLiteral("SEATS"),    QStringLiteral("GHourLookup"), QStringLiteral("NET"),
            QStringLiteral("IODateCal")};
}

QStringList RecordsGridTitles(const QString& storageKind)
{
    return {QStringLiteral("電腦"),     storageKind,
            QStringLiteral("姓名"),     QStringLiteral("日期"),
            QStringLiteral("時間"),     QStringLiteral("卡別"),
            QStringLiteral("方式"),     QStringLiteral("講習編號"),
            QStringLiteral("校時"),     QStringLiteral("座次"),
            QStringLiteral("終身學習"), QStringLiteral("NET"),
            QStringLiteral("日期西元")};
}

RecordsResult QueryRecords(const QList<FilterBox>& boxes, const QString& classKey, const QString& order)
{
    const QString column = RecordIdentityColumn();
    const SqlDialect& dialect = SqlDialect::of(Con1());
    // Records carry the registrant's identity by the one rule of the reports (the ID number for a
    // registrant without a number of the stored kind); names and the name filter follow it.
    const QString subBase =
        QStringLiteral("select ") + RegistrantIdentitySql(column) + QStringLiteral(" from Booking  ");
    const QString subField = QStringLiteral(" IDNO ");

    // The registrants of the class name the records and give their hours.
    QHash<QString, QPair<QString, QString>> people;
    // Read in RID order and kept on first sight, so when two registrants share an identity the one
    // with the lower RID gives the name and the hours.
    ForEachRow(QStringLiteral("select ID, IDNO, NAME, GHour from Booking where INDEX_KEY = ? order by RID"),
               Con1(), {classKey}, [&people, &column](const QSqlQuery& q) {
                   const QString k = RegistrantIdentity(column, q.value(0).toString(), q.value(1).toString());
                   if (!people.contains(k)) people.insert(k, {q.value(2).toString(), q.value(3).toString()});
               });

    RecordsResult out;
    QHash<QString, QString> dates; // few distinct dates: each converted once
    // The positions in this select are what v(i) reads below: 2 is IDNO, 5 is IOTYPE, 10 is NET. A
    // column put in the middle shifts the later ones.
    SqlText s = BuildWhereFromFilters(boxes,
                                      QStringLiteral(" select RID, DOOR, IDNO, IODATE, IOTIME, IOTYPE, IOWay,"
                                                     " INDEX_KEY, NTP, SEATS, NET from PSIO"),
                                      subBase, subField, dialect);
    // The order is joined in as text because a column name cannot be bound as a parameter; it has
    // to name a column of PSIO, as NextRecordsSort gives it.
    s.text += QStringLiteral(" order by ") + (order.trimmed().isEmpty() ? QStringLiteral("RID") : order);
    ForEachRow(s.text, Con1(), s.params, [&](const QSqlQuery& q) {
        auto v = [&q](int i) { return q.value(i).toString(); };
        const QString idno = v(2);
        const QString date = v(3);
        // Only a single character from 0 to 5 is counted: type "3" adds one to counts[3], while a
        // record of type "9" is listed but not counted.
        const QString type = v(5);
        // A record whose identity matches no registrant of the class still gets its row; value()
        // then gives an empty pair, so name and hours stay blank.
        const auto person = people.value(idno.trimmed());
        auto dash = dates.constFind(date);
        if (dash == dates.constEnd()) dash = dates.insert(date, gregorianDash(date));
        // rids and rows grow in step, so row n of the grid is the record rids[n].
        out.rids << q.value(0).toInt();
        out.rows << QStringList{v(1),
                                MaskIdentity(idno, MaskPurpose::Export),
                                person.first,
                                date,
                                v(4),
                                IoTypeName(type),
                                IoWayName(v(6)),
                                v(7),
                                v(8),
                                v(9),
                                person.second,
                                v(10),
                                dash.value()};
        // The counts per type are of the same records: counted as they are read.
        if (type.size() == 1 && type[0] >= QLatin1Char('0') && type[0] <= QLatin1Char('5'))
            ++out.counts[type[0].unicode() - '0'];
    });
    return out;
}

QString NextRecordsSort(const QString& current, const QString& gridField)
{
    // The computed fields are not columns of PSIO, so each is sorted by the column it is made
    // from; a field not listed here sorts by its own name.
    static const QHash<QString, QString> sortsBy{{QStringLiteral("IODateCal"), QStringLiteral("IODATE")},
                                                 {QStringLiteral("IotypeCal"), QStringLiteral("IOTYPE")},
                                                 {QStringLiteral("IOWAYCal"), QStringLiteral("IOWay")},
                                                 {QStringLiteral("CalID"), QStringLiteral("IDNO")}};
    // Catches NameLookup and GHourLookup, whose texts come from the registrants' map and so cannot
    // be ordered by the query on PSIO.
    if (gridField.contains(QLatin1String("Lookup"), Qt::CaseInsensitive)) return {};
    return NextGridSort(current, sortsBy.value(gridField, gridField));
}

QStringList IoTypeEntries()
{
    QStringList out{QString(), QStringLiteral("0:簽到"), QStringLiteral("1:簽退")};
    for (int t = 2; t <= 5; ++t)
        out << QString::number(t) + QLatin1Char(':') + VioTypec(QString::number(t));
    out << QStringLiteral("9:點名");
    return out;
}

QStringList IoWayEntries()
{
    QStringList out{QString()};
    for (const auto& [code, name] : IoWays())
        out << code + QLatin1Char(':') + name;
    return out;
}

QString PhotoOfRecord(const QString& classKey, int rid)
{
    // The columns are selected in the order in which RecordPhotoFile is given them after the class
    // key.
    const QList<QSqlRecord> rec = QueryRows(
        QStringLiteral("select IDNO, IODATE, IOTIME, IOTYPE, IOWay from PSIO where RID = ?"), {rid});
    if (rec.isEmpty()) return {};
    return RecordPhotoFile(classKey, rec[0].value(0).toString(), rec[0].value(1).toString(),
                           rec[0].value(2).toString(), rec[0].value(3).toString(),
                           rec[0].value(4).toString());
}
