/*
 * Checks a value typed into a record column before it is stored, and turns audit rows into lines a
 * clerk can read. CheckRecordCorrection picks a rule by the column and returns either the value to
 * store with an empty error, or the typed text with a refusal; the caller does the writing.
 * AuditLines works on what was written: it parses the JSON of the old and new values and puts the
 * columns listed in captions() into words.
 */
#include "RecordCorrections.h"

#include "common/DateText.h"
#include "common/FieldTypes.h"
#include "common/Sql.h"
#include "records/RecordKinds.h"
#include "schedule/LessonRules.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace
{
// An empty result is refused like an unreadable one, so a date or a time cannot be blanked by a
// correction.
CorrectionCheck checkTyped(FieldType type, const QString& typed)
{
    const FieldValue v = ReadFieldValue(type, typed);
    if (!v.ok() || v.value.isEmpty()) return {typed, FieldTypeMessage(type)};
    return {v.value, {}};
}

// The class key is compared first, so the lessons are looked up for other text alone. Each
// lesson's key is rebuilt from its code and start time and must match exactly, upper and lower
// case included.
CorrectionCheck checkKey(const QString& typed, const QString& classKey)
{
    const QString t = typed.trimmed();
    if (t == classKey.trimmed()) return {t, {}};
    for (const LessonRow& l : LessonsOf(classKey))
        if (LessonKeyOf(classKey, l.CNo4, l.TimeStart) == t) return {t, {}};
    return {typed, QStringLiteral("講習編號有誤，請輸入本講習的講習編號 ") + classKey.trimmed() +
                       QStringLiteral(" 或其課程的編號 (講習編號+課程代碼+開始時間)")};
}

// The order here is the order of the lines of one audit row, and a column missing here gets no
// line. The names must match the JSON keys in case too ("IOWay", not "IOWAY"), since QJsonObject
// looks keys up exactly.
const QList<QPair<QString, QString>>& captions()
{
    static const QList<QPair<QString, QString>> c{{QStringLiteral("INDEX_KEY"), QStringLiteral("講習編號")},
                                                  {QStringLiteral("IDNO"), QStringLiteral("學員編號")},
                                                  {QStringLiteral("IODATE"), QStringLiteral("日期")},
                                                  {QStringLiteral("IOTIME"), QStringLiteral("時間")},
                                                  {QStringLiteral("IOTYPE"), QStringLiteral("卡別")},
                                                  {QStringLiteral("IOWay"), QStringLiteral("方式")},
                                                  {QStringLiteral("DOOR"), QStringLiteral("電腦")},
                                                  {QStringLiteral("NET"), QStringLiteral("NET")},
                                                  {QStringLiteral("Web"), QStringLiteral("Web")},
                                                  {QStringLiteral("NTP"), QStringLiteral("校時")},
                                                  {QStringLiteral("RID2"), QStringLiteral("RID2")},
                                                  {QStringLiteral("SEATS"), QStringLiteral("座次")},
                                                  {QStringLiteral("Review"), QStringLiteral("相片審查")},
                                                  {QStringLiteral("ReviewNote"), QStringLiteral("審查說明")}};
    return c;
}

QString wayName(const QString& way)
{
    const QString name = IoWayName(way);
    return name.isEmpty() ? way : name;
}

QString words(const QString& column, const QJsonValue& v)
{
    if (v.isNull() || v.isUndefined()) return QStringLiteral("(無)");
    // toString() gives an empty string for a JSON number, which would then read as "(空白)"; numbers
    // are therefore converted first.
    const QString s = v.isDouble() ? QString::number(v.toDouble()) : v.toString();
    if (s.trimmed().isEmpty()) return QStringLiteral("(空白)");
    if (column == QLatin1String("IOTIME") && s.size() == 6) return ToColonSeconds(s);
    // "1130520" becomes "113/05/20"; a value of another length is shown as stored.
    if (column == QLatin1String("IODATE") && s.size() == 7)
        return s.left(3) + QLatin1Char('/') + s.mid(3, 2) + QLatin1Char('/') + s.mid(5, 2);
    if (column == QLatin1String("IOTYPE")) return VioTypec(s) == QLatin1String("@@@") ? s : VioTypec(s);
    if (column == QLatin1String("IOWay")) return wayName(s);
    return s;
}
} // namespace

CorrectionCheck CheckRecordCorrection(const QString& column, const QString& typed, const QString& classKey)
{
    const QString c = column.toUpper();
    // "16:25" and "16:25:30" are read as 162500 and 162530.
    if (c == QLatin1String("IOTIME")) return checkTyped(FieldType::TimeWithSeconds, typed);
    if (c == QLatin1String("IODATE")) return checkTyped(FieldType::RocDate, typed);
    if (c == QLatin1String("DOOR")) {
        if (typed.trimmed().size() != 2) return {typed, QStringLiteral("電腦編號有誤，請輸入 2 碼，例如 01")};
        return {typed.trimmed(), {}};
    }
    if (c == QLatin1String("INDEX_KEY")) return checkKey(typed, classKey);
    return {typed, {}};
}

QList<AuditLine> AuditLines(const QList<RecordAudit>& rows)
{
    QList<AuditLine> out;
    for (const RecordAudit& a : rows) {
        const QJsonObject before = QJsonDocument::fromJson(a.oldValues.toUtf8()).object();
        const QJsonObject after = QJsonDocument::fromJson(a.newValues.toUtf8()).object();
        for (const auto& [column, caption] : captions()) {
            // A new record has "{}" as old values and a deletion "{}" as new ones, so one side may
            // lack the column. That side stays an empty string, distinct from "(無)" for a null and
            // "(空白)" for a blank.
            if (!before.contains(column) && !after.contains(column)) continue;
            out << AuditLine{a.time,
                             a.station,
                             a.operation,
                             caption,
                             before.contains(column) ? words(column, before.value(column)) : QString(),
                             after.contains(column) ? words(column, after.value(column)) : QString()};
        }
    }
    return out;
}
