#include "LessonRules.h"
#include "classes/ClassRules.h"
#include "common/AppState.h"
#include "common/DateText.h"

#include <QSqlRecord>

namespace {
const QString kColumns = QStringLiteral(
    "RID, INDEX_KEY, CNo2, CNo4, Subject, DateStart, TimeStart, TimeEnd, Hours, teacher, teacherID, noonRS, noonRE,"
    " nightRS, nightRE, R1, R2, R3, CR_DATE, CourseContent");
const QString kWritable = QStringLiteral(
    "INDEX_KEY, CNo2, CNo4, Subject, DateStart, TimeStart, TimeEnd, Hours, teacher, teacherID, noonRS, noonRE,"
    " nightRS, nightRE, R1, R2, R3, CR_DATE, CourseContent");

QVariantList values(const LessonRow& l)
{
    return {l.INDEX_KEY, l.CNo2,   l.CNo4,    l.Subject, l.DateStart, l.TimeStart, l.TimeEnd,
            l.Hours,     l.teacher, l.teacherID, l.noonRS, l.noonRE,  l.nightRS,   l.nightRE,
            l.R1,        l.R2,     l.R3,      l.CR_DATE, l.CourseContent};
}
} // namespace

LessonRow LessonFromRecord(const QSqlRecord& r)
{
    auto t = [&r](const char* n) { return r.value(QString::fromLatin1(n)).toString(); };
    LessonRow l;
    l.RID = r.value(QStringLiteral("RID")).toInt();
    l.INDEX_KEY = t("INDEX_KEY");
    l.CNo2 = t("CNo2");
    l.CNo4 = t("CNo4");
    l.Subject = t("Subject");
    l.DateStart = t("DateStart");
    l.TimeStart = t("TimeStart");
    l.TimeEnd = t("TimeEnd");
    l.Hours = r.value(QStringLiteral("Hours")).toInt();
    l.teacher = t("teacher");
    l.teacherID = t("teacherID");
    l.noonRS = t("noonRS");
    l.noonRE = t("noonRE");
    l.nightRS = t("nightRS");
    l.nightRE = t("nightRE");
    l.R1 = t("R1");
    l.R2 = t("R2");
    l.R3 = t("R3");
    l.CR_DATE = t("CR_DATE");
    l.CourseContent = t("CourseContent");
    return l;
}

LessonRow LoadLesson(int rid)
{
    const QList<QSqlRecord> rows = QueryRows(QStringLiteral("select %1 from Course where RID = ?").arg(kColumns), {rid});
    return rows.isEmpty() ? LessonRow() : LessonFromRecord(rows.first());
}

QList<LessonRow> LessonsOf(const QString& classKey)
{
    QList<LessonRow> out;
    for (const QSqlRecord& r : QueryRows(QStringLiteral("select %1 from Course where INDEX_KEY >= ? and INDEX_KEY < ?"
                                                        " order by DateStart, TimeStart")
                                             .arg(kColumns),
                                         PrefixRange(classKey)))
        out << LessonFromRecord(r);
    return out;
}

QString ClassNumberOf(const QString& classKey)
{
    return classKey.left(appState().ClassNoLength).trimmed();
}

QString LessonKeyOf(const QString& classKey, const QString& cno4, const QString& timeStart)
{
    return ClassNumberOf(classKey) + cno4 + timeStart;
}

QString RestBoxMessage(const QString& text)
{
    const QString t = text.trimmed();
    return t.isEmpty() || t.size() == 5 ? QString() : QStringLiteral("時間格式有誤");
}

bool LessonOverlaps(const LessonRow& row, const QString& classKey)
{
    const QString& s = row.TimeStart;
    const QString& e = row.TimeEnd;
    // Spans that only touch count as overlapping: every bound is included.
    return QueryScalar(QStringLiteral("select count(*) from Course where INDEX_KEY = ? and DateStart = ? and RID <> ? and ("
                                      " (TimeStart <= ? and TimeEnd >= ?) or (TimeStart <= ? and TimeEnd >= ?)"
                                      " or (TimeStart >= ? and TimeEnd <= ?))"),
                       {classKey, row.DateStart, row.RID, s, s, e, e, s, e})
               .toInt() > 0;
}

QString PrepareLessonForSave(LessonRow& row, const QString& classKey, const RememberedLesson& remembered)
{
    bool timesOk = row.TimeStart.size() == 5 && row.TimeEnd.size() == 5;
    for (const QString* t : {&row.noonRS, &row.noonRE, &row.nightRS, &row.nightRE, &row.R1, &row.R2, &row.R3})
        if (!t->trimmed().isEmpty() && t->size() != 5)
            timesOk = false;
    if (!timesOk)
        return QStringLiteral("時間格式錯誤");
    if (!DateTextMessage(row.DateStart).isEmpty())
        return QStringLiteral("請輸入正確日期");
    if (row.CNo4.isEmpty())
        return QStringLiteral("請輸入編號");
    if (LessonOverlaps(row, classKey))
        return QStringLiteral("課程起訖時間請勿重疊 ");
    if (row.RID != 0 && (row.TimeStart != remembered.TimeStart || row.DateStart != remembered.DateStart ||
                         row.CNo4 != remembered.CNo4)) {
        QString rocDate;
        try {
            rocDate = FormatDateText(QStringLiteral("YYYMMDD"), ParseProcessDate(remembered.DateStart));
        } catch (const ConvertError&) {
            rocDate = remembered.DateStart;
        }
        const int records = QueryScalar(QStringLiteral("select count(*) from PSIO where INDEX_KEY = ? and IODATE = ?"),
                                        {LessonKeyOf(classKey, remembered.CNo4, remembered.TimeStart), rocDate})
                                .toInt();
        if (records > 0)
            return QStringLiteral("已經開始刷卡,不允許變更日期、起始時間 或 編號 ");
    }
    if (row.Subject.contains(QLatin1Char('(')))
        return QStringLiteral("系統限制課程名稱不得使用 ( 括號  ");
    row.INDEX_KEY = classKey;
    return {};
}

void SaveLesson(LessonRow& row, const QString& classKey)
{
    QStringList columns;
    for (const QString& c : kWritable.split(QLatin1Char(',')))
        columns << c.trimmed();
    SaveRowByRid(QStringLiteral("Course"), columns, values(row), row.RID);
    AddTeacherRegistrant(classKey, row.teacherID, row.teacher);
}

void DeleteLesson(int rid)
{
    ExecOrThrow(QStringLiteral("delete from Course where RID = ?"), Con1(), {rid});
}

QString TeacherIdFor(const QString& classKey, const QString& teacherName)
{
    QVariantList p = PrefixRange(classKey);
    p << teacherName;
    return QueryScalar(QStringLiteral("select ID from Booking where INDEX_KEY >= ? and INDEX_KEY < ? and NAME = ? order by RID"), p)
        .toString();
}

QString RebuildDateBet(const QString& classKey)
{
    const QList<QSqlRecord> cls = QueryRows(
        QStringLiteral("select RID, DateStart, DateEnd from Courses where trim(CourseId) || Echelon = ?"), {classKey});
    if (cls.isEmpty())
        return {};
    const int days = DayDifference(cls[0].value(1).toString(), cls[0].value(2).toString());
    if (days < 0)
        return {};
    QString bet(days + 1, QLatin1Char('0'));
    for (const LessonRow& l : LessonsOf(classKey)) {
        const int i = DayDifference(cls[0].value(1).toString(), l.DateStart);
        if (i >= 0 && i < bet.size())
            bet[i] = QLatin1Char('1');
    }
    bet = bet.left(255);
    ExecOrThrow(QStringLiteral("update Courses set DateBet = ? where RID = ?"), Con1(), {bet, cls[0].value(0)});
    return bet;
}

QStringList DistinctLessonValues(const QString& column)
{
    static const QStringList allowed{QStringLiteral("Subject"), QStringLiteral("TimeStart"), QStringLiteral("TimeEnd"),
                                     QStringLiteral("teacher")};
    if (!allowed.contains(column))
        return {};
    return QueryList(QStringLiteral("select distinct %1 from Course where %1 is not null order by %1").arg(column));
}

QStringList LessonItems(const QString& classKey)
{
    QStringList items;
    for (const LessonRow& l : LessonsOf(classKey))
        items << l.CNo4 + QLatin1Char(':') + l.DateStart + QLatin1Char('(') + l.TimeStart + QLatin1Char('-') + l.TimeEnd +
                     QStringLiteral("):") + l.Subject;
    return items;
}

LessonPick PickLesson(const QString& item, const QString& classKey)
{
    LessonPick pick;
    const int colon = item.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return pick; // nothing chosen (the initial text): the caller stops as on "abort"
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
    pick.lessonKey = ClassNumberOf(classKey) + pick.lessonCode;
    pick.sheetDateText = FormatDateText(QStringLiteral("YYYMMDD"), day) + QLatin1Char('(') +
                         WeekdayName(DayOfWeekSundayFirst(day)) + QLatin1Char(')');
    return pick;
}
