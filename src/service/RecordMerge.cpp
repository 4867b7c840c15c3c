#include "RecordMerge.h"
#include "common/AppState.h"
#include "common/Changes.h"
#include "common/DateText.h"
#include "common/FieldTypes.h"
#include "common/Files.h"
#include "common/Sql.h"
#include "data/ClassKey.h"
#include "data/Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlRecord>
#include <iterator>

namespace
{
// Positions of the record file and the columns they fill (9 and 11 are not stored).
struct Slot {
    int position;
    const char* column;
};
const Slot kSlots[] = {{0, "DOOR"},  {1, "IDNO"}, {2, "IODATE"}, {3, "IOTIME"},    {4, "IOTYPE"},
                       {5, "IOWay"}, {6, "NET"},  {7, "Web"},    {8, "INDEX_KEY"}, {12, "NTP"}};
constexpr int kValues = 13;

// A name that stays a plain file name in its folder (the values come from outside).
bool plainFileName(const QString& name)
{
    return !name.isEmpty() && QFileInfo(name).fileName() == name && !name.contains(QLatin1Char('\\')) &&
           name != QLatin1String("..") && name != QLatin1String(".");
}
} // namespace

RecordDownload RecordDownloadOf(const QString& img, const QString& classNo)
{
    RecordDownload d;
    if (!IsPlainClassNumber(classNo)) return d; // no path is built from such a number
    const QString base = QDir::cleanPath(img);
    d.downloadDir = PathInside(base, {QStringLiteral("download")});
    d.zip = PathInside(d.downloadDir, {classNo + QStringLiteral(".zip")});
    d.extractDir = PathInside(d.downloadDir, {classNo});
    d.recordFile = PathInside(d.extractDir, {classNo + QStringLiteral(".csv")});
    d.downloadPic = PathInside(d.extractDir, {QStringLiteral("PIC")});
    d.classPic = PathInside(base, {classNo, QStringLiteral("PIC")});
    return d;
}

QStringList SplitCsvLine(const QString& line)
{
    QStringList values;
    QString value;
    bool quoted = false;
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < line.size() && line[i + 1] == QLatin1Char('"')) {
                    value += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                value += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            values << value;
            value.clear();
        } else {
            value += c;
        }
    }
    values << value;
    return values;
}

namespace
{
// The values of a line in the order of the insert, each within its column's width; empty, with
// the message naming the line, when the line is short or a value too long.
QVariantList lineValues(const QString& line, int n, const int* widths, QString* error)
{
    const QStringList v = SplitCsvLine(line);
    const QString where = QStringLiteral("第 %1 行").arg(n + 1);
    if (v.size() < kValues) {
        *error = where + QStringLiteral("的欄位不足 13 個，匯入停止：") + line.left(80);
        return {};
    }
    QVariantList values;
    values.reserve(12);
    for (size_t i = 0; i < std::size(kSlots); ++i) {
        const QString& value = v[kSlots[i].position];
        if (widths[i] > 0 && value.size() > widths[i]) {
            *error = where +
                     QStringLiteral("的 %1 超過 %2 個字，匯入停止：")
                         .arg(QString::fromLatin1(kSlots[i].column))
                         .arg(widths[i]) +
                     value.left(40);
            return {};
        }
        // The day and the time are read by their types: a spreadsheet's "990105" is refused.
        const bool day = qstrcmp(kSlots[i].column, "IODATE") == 0,
                   time = qstrcmp(kSlots[i].column, "IOTIME") == 0;
        if (day || time) {
            const FieldType type = day ? FieldType::RocDate : FieldType::TimeWithSeconds;
            const FieldValue read = ReadFieldValue(type, value);
            if (!read.ok() || read.value.isEmpty()) {
                *error = where + QStringLiteral("的 %1：").arg(QString::fromLatin1(kSlots[i].column)) +
                         FieldTypeMessage(type) + QStringLiteral("，匯入停止：") + value.left(40);
                return {};
            }
            values << read.value;
            continue;
        }
        values << value;
    }
    values << SafeStrToInt(v[10].trimmed().isEmpty() ? QStringLiteral("0") : v[10].trimmed());
    return values;
}

// A record here of the same person, type, day, time and station takes the row's way and service
// marks; otherwise the row is added. The matched columns are equal already, so their indexes
// stay, and a record already here keeps its class key, station and time-check flag: a file from
// the service never moves a record into another class.
void writeRecord(const QVariantList& values)
{
    const int rid =
        QueryScalar(
            QStringLiteral("select RID from PSIO where IDNO = ? and IOTYPE = ? and IODATE = ? and IOTIME = ?"
                           " and DOOR = ? order by RID"),
            {values[1], values[4], values[2], values[3], values[0]})
            .toInt();
    if (rid == 0)
        ExecOrThrow(
            QStringLiteral("insert into PSIO (DOOR, IDNO, IODATE, IOTIME, IOTYPE, IOWay, NET, Web, INDEX_KEY,"
                           " NTP, RID2) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            Con1(), values);
    else
        ExecOrThrow(QStringLiteral("update PSIO set IOWay = ?, NET = ?, Web = ?, RID2 = ? where RID = ?"),
                    Con1(), {values[5], values[6], values[7], values[10], rid});
}

// The photograph of the record, copied when the class has none of that name.
bool copyPhoto(const QString& classKey, const QVariantList& values, const QString& downloadPic,
               const QString& classPic)
{
    const QString photo = classKey + values[1].toString() + values[2].toString() + values[3].toString() +
                          values[4].toString() + values[5].toString() + QStringLiteral(".jpg");
    if (!plainFileName(photo)) return false;
    const QString target = classPic + QLatin1Char('/') + photo;
    const QString source = downloadPic + QLatin1Char('/') + photo;
    return !QFileInfo::exists(target) && QFileInfo::exists(source) && CopyDurablyNew(source, target);
}
} // namespace

MergeOutcome MergeRecordFile(const QString& recordFile, const QString& classKey, const QString& downloadPic,
                             const QString& classPic)
{
    MergeOutcome out;
    QFile f(recordFile);
    if (!f.open(QIODevice::ReadOnly)) return out;
    // Read line by line, never whole: the first line is the header (with the byte-order mark).
    f.readLine();
    const schema::Table* psio = schema::table(QStringLiteral("PSIO"));
    int widths[std::size(kSlots)];
    for (size_t i = 0; i < std::size(kSlots); ++i)
        widths[i] = psio->column(QString::fromLatin1(kSlots[i].column))->width;
    const QString classNo = ClassKey(classKey).classNumber();
    const bool photos = QFileInfo(downloadPic).isDir();
    if (photos) ForceFolder(classPic);
    Transaction tx(Con1());
    try {
        for (int n = 1; !f.atEnd(); ++n) {
            QString line = QString::fromUtf8(f.readLine());
            if (line.endsWith(QLatin1Char('\n'))) line.chop(1);
            if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
            if (line.trimmed().isEmpty()) continue;
            const QVariantList values = lineValues(line, n, widths, &out.error);
            if (!out.error.isEmpty()) break;
            // Only rows of the downloaded class are merged; the others are counted and left out.
            const QString rowClassNo = ClassKey(values[8].toString()).classNumber();
            if (rowClassNo != classNo || !IsPlainClassNumber(rowClassNo)) {
                ++out.otherClass;
                continue;
            }
            writeRecord(values);
            ++out.count;
            if (photos && copyPhoto(classKey, values, downloadPic, classPic)) ++out.copiedPhotos;
        }
        if (out.count > 0) AnnounceChange({QStringLiteral("PSIO"), classNo, {}});
        tx.commit(); // what was merged before a stop stays
    } catch (const DbError& e) {
        out.error = e.text();
        try {
            if (out.count > 0) AnnounceChange({QStringLiteral("PSIO"), classNo, {}});
            tx.commit();
        } catch (const DbError&) {
            out.count = 0; // the engine ended the transaction: nothing of this run stays
        }
    }
    return out;
}

QStringList MergeMessages(const MergeOutcome& outcome)
{
    QStringList m;
    m << QStringLiteral("總共 匯入筆數：") + QString::number(outcome.count) + QStringLiteral(" 筆\n");
    if (outcome.count == 0) m << QStringLiteral("無資料匯入");
    if (outcome.otherClass > 0)
        m << QStringLiteral("另有 ") + QString::number(outcome.otherClass) +
                 QStringLiteral(" 筆不屬本講習的紀錄，未匯入");
    return m;
}
