/*
 * Reads, checks, saves and deletes lessons in table Course, and derives other forms from them:
 * picker lines, the DateBet day map and the JSON upload. One column table serves the editor's
 * form, the select list and the mapping of records to rows; the upload takes its columns from the
 * schema instead. A save has two steps: PrepareLessonForSave must return an empty message, having
 * filled INDEX_KEY, and then SaveLesson writes the row and registers the teacher in Booking.
 * Rebuilding DateBet is a separate call that neither step makes.
 */
#include "LessonRules.h"
#include "common/AppState.h"
#include "common/DateText.h"
#include "common/RecordEditor.h"
#include "data/ClassKey.h"
#include "data/Schema.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlRecord>

namespace
{
using F = FieldTable<LessonRow>;
// The table is a function-local static, built on the first call and shared by later ones. Columns
// given without a box, such as INDEX_KEY, Hours and CR_DATE, take part in the statements but not
// in the editor's form.
const F& lessonTable()
{
    using L = LessonRow;
    using K = BoxKind;
    using T = FieldType;
    // Each column once: its statements and, for the lesson editor's form, its box.
    const auto box = [](const char* name, const QString& caption, K kind, T type, int width) {
        return Binding<L>{.caption = caption, .kind = kind, .type = type, .width = width, .name = name};
    };
    // One end of a span: labelled by the screen ("午休時段 ～").
    const auto end = [](const char* name, const QString& caption) {
        return Binding<L>{.caption = caption, .type = T::Time, .width = 5, .name = name, .labelled = false};
    };
    static const F table(
        QStringLiteral("Course"),
        {F::text("INDEX_KEY", &L::INDEX_KEY),
         F::text("CNo2", &L::CNo2, box("cno2", QStringLiteral("必選修"), K::Combo, T::Text, 0)),
         F::text("CNo4", &L::CNo4, box("cno4", QStringLiteral("編號"), K::Combo, T::Text, 0)),
         F::text("Subject", &L::Subject,
                 box("subject", QStringLiteral("課程名稱"), K::EditableCombo, T::Text, 100)),
         F::text("DateStart", &L::DateStart, box("dateStart", QStringLiteral("日期"), K::Line, T::Date, 0)),
         F::text("TimeStart", &L::TimeStart,
                 box("timeStart", QStringLiteral("上課起時"), K::EditableCombo, T::Time, 5)),
         F::text("TimeEnd", &L::TimeEnd,
                 box("timeEnd", QStringLiteral("下課時間"), K::EditableCombo, T::Time, 5)),
         F::integer("Hours", &L::Hours),
         F::text("teacher", &L::teacher,
                 box("teacher", QStringLiteral("講師"), K::EditableCombo, T::Text, 30)),
         F::text("teacherID", &L::teacherID,
                 box("teacherId", QStringLiteral("講師身分證字號"), K::Line, T::Identity, 10)),
         F::text("noonRS", &L::noonRS, end("noonRS", QStringLiteral("午休時段 開始"))),
         F::text("noonRE", &L::noonRE, end("noonRE", QStringLiteral("午休時段 結束"))),
         F::text("nightRS", &L::nightRS, end("nightRS", QStringLiteral("晚餐時段 開始"))),
         F::text("nightRE", &L::nightRE, end("nightRE", QStringLiteral("晚餐時段 結束"))),
         F::text("R1", &L::R1, box("r1", QStringLiteral("早點名"), K::Line, T::Time, 5)),
         F::text("R2", &L::R2, box("r2", QStringLiteral("下午點名"), K::Line, T::Time, 5)),
         F::text("R3", &L::R3, box("r3", QStringLiteral("晚點名"), K::Line, T::Time, 5)),
         F::text("CR_DATE", &L::CR_DATE), F::text("CourseContent", &L::CourseContent)});
    return table;
}
} // namespace

std::vector<Binding<LessonRow>> LessonForm()
{
    return lessonTable().form();
}

LessonRow LessonFromRecord(const QSqlRecord& r)
{
    return lessonTable().fromRecord(r);
}

LessonRow LoadLesson(int rid)
{
    return lessonTable().load(rid);
}

QList<LessonRow> LessonsOf(const QString& classKey)
{
    QList<LessonRow> out;
    // The select list comes from the same column table that maps each record back into a row, so a
    // column added there reaches both sides.
    for (const QSqlRecord& r :
         QueryRows(QStringLiteral("select %1 from Course where INDEX_KEY >= ? and INDEX_KEY < ?"
                                  " order by DateStart, TimeStart")
                       .arg(lessonTable().selectList()),
                   PrefixRange(classKey)))
        out << LessonFromRecord(r);
    return out;
}

// The parts are joined without a separator: code A01 starting at 09:00 gives the class number
// followed by A0109:00. PickLesson builds its key the same way, and the count of check-in records
// matches on it, so these must stay alike.
QString LessonKeyOf(const QString& classKey, const QString& cno4, const QString& timeStart)
{
    return ClassKey(classKey).classNumber() + cno4 + timeStart;
}

// Only the length after trimming is tested: 09:00 passes, 9:00 is refused, and a blank box is
// accepted because these times are optional.
QString RestBoxMessage(const QString& text)
{
    const QString t = text.trimmed();
    return t.isEmpty() || t.size() == 5 ? QString() : QStringLiteral("時間格式有誤");
}

// The three conditions find a stored span that holds the new start, one that holds the new end,
// and one lying inside the new span. A new 08:00-13:00 around a stored 09:00-12:00 meets only the
// third. Times compare as text, which needs the five-character HH:MM form. The RID condition keeps
// a saved lesson from clashing with itself.
bool LessonOverlaps(const LessonRow& row, const QString& classKey)
{
    const QString& s = row.TimeStart;
    const QString& e = row.TimeEnd;
    // Spans that only touch count as overlapping: every bound is included.
    return QueryScalar(
               QStringLiteral(
                   "select count(*) from Course where INDEX_KEY = ? and DateStart = ? and RID <> ? and ("
                   " (TimeStart <= ? and TimeEnd >= ?) or (TimeStart <= ? and TimeEnd >= ?)"
                   " or (TimeStart >= ? and TimeEnd <= ?))"),
               {classKey, row.DateStart, row.RID, s, s, e, e, s, e})
               .toInt() > 0;
}

// The format checks come before the overlap query, because that query compares the date and times
// as stored text. The first failing check decides the message, so reordering them changes what the
// user sees.
QString PrepareLessonForSave(LessonRow& row, const QString& classKey, const RememberedLesson& remembered)
{
    bool timesOk = row.TimeStart.size() == 5 && row.TimeEnd.size() == 5;
    // A blank optional time is accepted; other text must be exactly five characters, counted here
    // without trimming.
    for (const QString* t : {&row.noonRS, &row.noonRE, &row.nightRS, &row.nightRE, &row.R1, &row.R2, &row.R3})
        if (!t->trimmed().isEmpty() && t->size() != 5) timesOk = false;
    if (!timesOk) return QStringLiteral("時間格式錯誤");
    if (!DateTextMessage(row.DateStart).isEmpty()) return QStringLiteral("請輸入正確日期");
    if (row.CNo4.isEmpty()) return QStringLiteral("請輸入編號");
    if (LessonOverlaps(row, classKey)) return QStringLiteral("課程起訖時間請勿重疊 ");
    // Check-in records point to a lesson by its code, start time and date, so changing one of
    // these would cut existing records off from it. A new row has no such records, and other edits
    // leave the link intact, so both skip the count.
    if (row.RID != 0 && (row.TimeStart != remembered.TimeStart || row.DateStart != remembered.DateStart ||
                         row.CNo4 != remembered.CNo4)) {
        QString rocDate;
        try {
            rocDate = FormatDateText(QStringLiteral("YYYMMDD"), ParseProcessDate(remembered.DateStart));
        } catch (const ConvertError&) {
            // An old date that cannot be parsed is looked up as it stands instead of stopping the
            // save with an exception.
            rocDate = remembered.DateStart;
        }
        // The lookup uses the remembered values, not the edited ones, since the records were
        // stored under the old key. The date is in ROC form: 2024/03/01 becomes 1130301.
        const int records =
            QueryScalar(QStringLiteral("select count(*) from PSIO where INDEX_KEY = ? and IODATE = ?"),
                        {LessonKeyOf(classKey, remembered.CNo4, remembered.TimeStart), rocDate})
                .toInt();
        if (records > 0) return QStringLiteral("已經開始刷卡,不允許變更日期、起始時間 或 編號 ");
    }
    if (row.Subject.contains(QLatin1Char('('))) return QStringLiteral("系統限制課程名稱不得使用 ( 括號  ");
    // Set only after the checks have passed, so a refused row comes back unchanged.
    row.INDEX_KEY = classKey;
    return {};
}

void SaveLesson(LessonRow& row, const QString& classKey)
{
    lessonTable().save(row);
    // The result is ignored: a teacher without a ten-character identity number, or one already
    // registered, does not stop the lesson from being saved.
    AddTeacherRegistrant(classKey, row.teacherID, row.teacher);
}

void DeleteLesson(int rid)
{
    lessonTable().remove(rid);
}

QString TeacherIdFor(const QString& classKey, const QString& teacherName)
{
    QVariantList p = PrefixRange(classKey);
    p << teacherName;
    // When several registrants share the name, the one with the lowest RID is taken.
    return QueryScalar(
               QStringLiteral(
                   "select ID from Booking where INDEX_KEY >= ? and INDEX_KEY < ? and NAME = ? order by RID"),
               p)
        .toString();
}

// Builds one character per day of the class period, 1 where a lesson falls and 0 elsewhere. For a
// class from 2024/03/01 to 2024/03/05 with one lesson on 2024/03/03, the result is 00100. A
// missing class, or an end before the start, returns empty and leaves the stored value alone.
QString RebuildDateBet(const QString& classKey)
{
    const QList<QSqlRecord> cls = QueryRows(
        QStringLiteral("select RID, DateStart, DateEnd from Courses where ") + ClassKey::coursesCondition(),
        {classKey});
    if (cls.isEmpty()) return {};
    const int days = DayDifference(cls[0].value(1).toString(), cls[0].value(2).toString());
    if (days < 0) return {};
    // Both the first and the last day count, hence one more than the difference.
    QString bet(days + 1, QLatin1Char('0'));
    for (const LessonRow& l : LessonsOf(classKey)) {
        const int i = DayDifference(cls[0].value(1).toString(), l.DateStart);
        // Lessons dated outside the class period are passed over; without the bounds test the
        // index would leave the string. Several lessons on one day set the same character.
        if (i >= 0 && i < bet.size()) bet[i] = QLatin1Char('1');
    }
    // Cut after the marking, so both the stored and the returned text cover at most the first 255
    // days.
    bet = bet.left(255);
    ExecOrThrow(QStringLiteral("update Courses set DateBet = ? where RID = ?"), Con1(),
                {bet, cls[0].value(0)});
    return bet;
}

QStringList DistinctLessonValues(const QString& column)
{
    // The column name goes into the SQL text, since an identifier cannot be bound as a parameter.
    // This list keeps other text out of the statement, so a new drop-down column has to be added
    // here.
    static const QStringList allowed{QStringLiteral("Subject"), QStringLiteral("TimeStart"),
                                     QStringLiteral("TimeEnd"), QStringLiteral("teacher")};
    if (!allowed.contains(column)) return {};
    return QueryList(
        QStringLiteral("select distinct %1 from Course where %1 is not null order by %1").arg(column));
}

QStringList LessonItems(const QString& classKey)
{
    QStringList items;
    for (const LessonRow& l : LessonsOf(classKey))
        items << l.CNo4 + QLatin1Char(':') + l.DateStart + QLatin1Char('(') + l.TimeStart + QLatin1Char('-') +
                     l.TimeEnd + QStringLiteral("):") + l.Subject;
    return items;
}

// Takes a picker line apart by offsets from its first colon. In A01:2024/03/01(09:00-12:00) the
// colon is at 3, the date starts at 4 and the start time at 15, giving lesson code A0109:00 and
// sheet date 1130301(五). The box accepts typed text, so a line without a colon or with an
// unreadable date returns a pick that is not chosen.
LessonPick PickLesson(const QString& item, const QString& classKey)
{
    LessonPick pick;
    const int colon = item.indexOf(QLatin1Char(':'));
    if (colon < 0) return pick; // nothing chosen (the initial text): the caller stops as on "abort"
    const QString date = item.mid(colon + 1, 10);
    QDate day;
    try {
        day = ParseProcessDate(date);
    } catch (const ConvertError&) {
        return pick;
    }
    // The start time follows the "(" after the date, whatever the length of the subject code.
    const QString start = item.mid(colon + 12, 5);
    pick.chosen = true;
    pick.lessonCode = item.left(colon).trimmed() + start;
    pick.lessonKey = ClassKey(classKey).classNumber() + pick.lessonCode;
    pick.sheetDateText = FormatDateText(QStringLiteral("YYYMMDD"), day) + QLatin1Char('(') +
                         WeekdayName(DayOfWeekSundayFirst(day)) + QLatin1Char(')');
    return pick;
}

LessonUpload LessonArray(const QString& classKey, const QString& stationNo)
{
    LessonUpload out;
    if (stationNo != QLatin1String("00")) {
        out.error = QStringLiteral("本上傳作業限制電腦編號必須為00");
        return out;
    }
    const schema::Table* course = schema::table(QStringLiteral("Course"));
    QStringList columns;
    // The automatic row number and the class key are left out. The same list later drives the
    // select and the member names, so position i means the same column in both.
    for (const schema::Column& c : course->columns)
        if (c.type != schema::ColumnType::AutoNumber &&
            c.name.compare(QLatin1String("INDEX_KEY"), Qt::CaseInsensitive) != 0)
            columns << c.name;
    const QList<QSqlRecord> rows = QueryRows(
        QStringLiteral(
            "select %1 from Course where INDEX_KEY >= ? and INDEX_KEY < ? order by DateStart, TimeStart")
            .arg(columns.join(QStringLiteral(", "))),
        PrefixRange(classKey));
    if (rows.isEmpty()) {
        out.error = QStringLiteral("無課程資料可上傳");
        return out;
    }
    // Written member by member, in table column order, as the service reads them (a QJsonObject
    // would sort its keys).
    auto json = [](const QJsonValue& v) {
        // A QJsonDocument holds only an array or an object, so the value is wrapped in an array
        // for escaping and the two brackets are then cut off.
        return QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    };
    QByteArray text = "[";
    for (const QSqlRecord& r : rows) {
        // The checks of each row, after it was added.
        auto blank = [&r](const char* column) {
            // A null column converts to an empty string, so null, empty and all-space values count
            // alike as blank.
            return r.value(QString::fromUtf8(column)).toString().trimmed().isEmpty();
        };
        // One incomplete lesson refuses the whole upload: the array is handed over only after the
        // loop, so the rows already built are dropped.
        if (blank("teacherID")) {
            out.error = QStringLiteral("所有課程需填講師身分證資料");
            return out;
        }
        if (blank("Subject") || blank("CNo4")) {
            out.error = QStringLiteral("所有課程需填課程編號與課程名稱");
            return out;
        }
        QByteArray item = "{";
        for (int i = 0; i < columns.size(); ++i) {
            const schema::Column* c = course->column(columns[i]);
            const QVariant v = r.value(i);
            const bool number =
                c->type == schema::ColumnType::Integer || c->type == schema::ColumnType::SmallInt;
            const QJsonValue value = v.isNull() ? QJsonValue(QString(0, QChar()))
                                     : number   ? QJsonValue(v.toLongLong())
                                                : QJsonValue(v.toString());
            item += (i ? "," : "") + json(c->name.toLower()) + ":" + json(value);
        }
        // The text starts as a single bracket, so a length above one means an earlier object is
        // there and a comma is due.
        text += (text.size() > 1 ? "," : "") + item + "}";
    }
    out.array = text + "]";
    return out;
}

QString LessonUploadAnswer(const QString& msg)
{
    return msg == QLatin1String("OK") ? QStringLiteral("資料成功上傳")
                                      : QStringLiteral("資料上傳失敗:") + msg;
}

// Adds the teacher to Booking unless the class already has that identity number. A registrant of
// another kind counts too, so that person keeps the existing row and kind. The number is compared
// and stored trimmed, while the name is stored as given.
bool AddTeacherRegistrant(const QString& classKey, const QString& teacherId, const QString& teacherName)
{
    const QString id = teacherId.trimmed();
    if (id.size() != 10 || teacherName.trimmed().isEmpty() || classKey.isEmpty()) return false;
    QVariantList p = PrefixRange(classKey);
    p << id;
    const int have =
        QueryScalar(
            QStringLiteral("select count(*) from Booking where INDEX_KEY >= ? and INDEX_KEY < ? and ID = ?"),
            p)
            .toInt();
    if (have > 0) return false;
    ExecOrThrow(
        QStringLiteral("insert into Booking (ID, NAME, INDEX_KEY, CR_TYPE, JOBTYPE) values (?, ?, ?, ?, ?)"),
        Con1(), {id, teacherName, classKey, QStringLiteral("課程"), QStringLiteral("講師")});
    return true;
}
