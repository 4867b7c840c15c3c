/*
 * Keeps the rules of a class and its row in the Courses table. One column table yields the
 * loading, saving and deleting of a row as well as the form's bindings. A new class starts from
 * NewClassDefaults, goes through PrepareClassForSave, which checks and completes it, and then to
 * SaveClass, which checks nothing itself and keeps the values as the next defaults in the ini
 * file. DateBet ties the period functions together: one character per day from the start date, '1'
 * for a class day, written by DateBetOf and read by PeriodDays and IsClassDay, on which
 * StartCheckIn relies. Functions that return a message return an empty one when all is well.
 */
#include "ClassRules.h"
#include "common/AppState.h"
#include "common/DateText.h"
#include "common/Files.h"
#include "common/IniFile.h"
#include "common/RecordEditor.h"
#include "data/ClassKey.h"
#include "schedule/LessonRules.h"

#include <QSqlRecord>

namespace
{
// The ini section that SaveClass writes and NewClassDefaults reads; the keys in the two functions
// have to stay the same.
const QString kDefaults = QStringLiteral("課程基本資料");

using F = FieldTable<ClassRow>;
const F& classTable()
{
    using C = ClassRow;
    using K = BoxKind;
    using T = FieldType;
    // Each column once: its statements and, for the class editor's form, its box (named for its
    // meaning; the column is the code table's key).
    const auto box = [](const char* name, const QString& caption, K kind, T type, int width) {
        return Binding<C>{.caption = caption, .kind = kind, .type = type, .width = width, .name = name};
    };
    // Built once, at the first call, and shared by all functions below. DateBet, SignType,
    // CourseContent, Bookin and Score are given no box, so the editor has to move these between
    // row and form by itself.
    static const F table(
        QStringLiteral("Courses"),
        {F::text("CourseId", &C::CourseId, box("courseId", QStringLiteral("講習編號"), K::Line, T::Text, 20)),
         F::text("Echelon", &C::Echelon, box("echelon", QStringLiteral("梯次"), K::Line, T::Integer, 2)),
         F::text("Course", &C::Course, box("course", QStringLiteral("名稱"), K::Line, T::Text, 100)),
         F::text("DateStart", &C::DateStart,
                 box("dateStart", QStringLiteral("起始日期"), K::Line, T::Date, 0)),
         F::text("DateEnd", &C::DateEnd, box("dateEnd", QStringLiteral("結束日期"), K::Line, T::Date, 0)),
         // Empty text, never NULL: the class days are compared as text.
         F::textNotNull("DateBet", &C::DateBet),
         F::text("TimeStart", &C::TimeStart,
                 box("timeStart", QStringLiteral("時間"), K::EditableCombo, T::Time, 0)),
         F::text("TimeEnd", &C::TimeEnd,
                 box("timeEnd", QStringLiteral("結束時間"), K::EditableCombo, T::Time, 0)),
         F::text("Place", &C::Place, box("place", QStringLiteral("地點"), K::EditableCombo, T::Text, 60)),
         F::text("Charge", &C::Charge,
                 box("charge", QStringLiteral("主辦單位"), K::EditableCombo, T::Text, 60)),
         F::text("Teacher", &C::Teacher, box("teacher", QStringLiteral("講師"), K::Line, T::Text, 50)),
         F::text("TeacherId", &C::TeacherId,
                 box("teacherId", QStringLiteral("講師身分證字號"), K::Line, T::Identity, 10)),
         F::text("TotHours", &C::TotHours,
                 box("totHours", QStringLiteral("核定總時數"), K::Combo, T::Text, 0)),
         F::text("CNo4", &C::CNo4, box("cno4", QStringLiteral("課程代號"), K::Combo, T::Text, 0)),
         F::text("CNo2", &C::CNo2, box("cno2", QStringLiteral("必選修"), K::Combo, T::Text, 0)),
         F::text("SignType", &C::SignType),
         F::text("Signer", &C::Signer, box("signer", QStringLiteral("對象"), K::Combo, T::Text, 0)),
         F::text("CourseContent", &C::CourseContent), F::flag("Bookin", &C::Bookin),
         F::flag("Score", &C::Score)});
    return table;
}

} // namespace

std::vector<Binding<ClassRow>> ClassForm()
{
    return classTable().form();
}

// Worked out from the two fields at each call, so it changes as soon as either is edited. A key
// meant for storage should be taken after PrepareClassForSave has rewritten the batch.
QString ClassRow::classKey() const
{
    return ClassKeyOf(CourseId, Echelon);
}

ClassRow ClassFromRecord(const QSqlRecord& r)
{
    return classTable().fromRecord(r);
}

ClassRow LoadClass(int rid)
{
    return classTable().load(rid);
}

// Ends without a where or an order, because ClassListRow and ClassListQuery append their own.
QString ClassListSelect()
{
    return QStringLiteral("select RID, CourseId, Echelon, Course, DateStart, DateEnd, TimeStart, TimeEnd,"
                          " Place, Charge, Teacher, TotHours from Courses");
}

GridRows ClassListRows(const SqlText& query, const QStringList& fields)
{
    return QueryGridRows(query, fields);
}

// Uses the list's own select, so the one row has the same columns as the rows of the whole list.
GridRows ClassListRow(int rid, const QStringList& fields)
{
    return QueryGridRows({ClassListSelect() + QStringLiteral(" where RID = ?"), {rid}}, fields);
}

SqlText ClassListQuery(const SqlText& filtered, const QString& base, const QString& date,
                       const QString& dateFrom, const QString& dateTo)
{
    SqlText q = filtered;
    // If the text is still the bare select, the first condition opens with "where"; if the filter
    // boxes have already added some, it continues with "and". After the first condition add() goes
    // on with "and" in either case.
    QString sep = q.text == base ? QStringLiteral(" where ") : QStringLiteral(" and ");
    auto add = [&](const QString& cond, const QVariantList& p) {
        q.text += sep + cond;
        q.params += p;
        sep = QStringLiteral(" and ");
    };
    const QString d = date.trimmed();
    // Four characters are taken as a year, and classes that touch it are found: 2024 asks for a
    // start up to 2024/12/31 and an end from 2024/01/01, so a class running over New Year appears
    // under both years.
    if (d.size() == 4) {
        add(QStringLiteral("DateStart <= ? and DateEnd >= ?"),
            {d + QStringLiteral("/12/31"), d + QStringLiteral("/01/01")});
    } else if (!d.isEmpty()) {
        // The date is brought to the stored form first, as the database compares it as text. The
        // day matches when it lies between start and end, both included.
        const QString day = FormatDateText(QString(), ParseProcessDate(d));
        add(QStringLiteral("DateStart <= ? and DateEnd >= ?"), {day, day});
    }
    // The upper limit is set against the start and the lower one against the end, so a class that
    // only overlaps the range is found too. With one box empty, the range is open on that side.
    if (!dateTo.trimmed().isEmpty())
        add(QStringLiteral("DateStart <= ?"),
            {FormatDateText(QString(), ParseProcessDate(dateTo.trimmed()))});
    if (!dateFrom.trimmed().isEmpty())
        add(QStringLiteral("DateEnd >= ?"),
            {FormatDateText(QString(), ParseProcessDate(dateFrom.trimmed()))});
    // The order has to come last, since no condition can follow it. The latest start comes first.
    q.text += QStringLiteral(" order by DateStart desc, Echelon desc");
    return q;
}

bool ClassWasImported(const QString& classKey)
{
    // An imported row is known by its CR_DATE: 14 characters without a slash, such as
    // 20240510093000. The slash test is needed because 2024/5/1 09:30 also has 14 characters. One
    // such row in either table is enough.
    for (const char* table : {"Booking", "Course"})
        if (QueryScalar(QStringLiteral("select count(*) from %1 where INDEX_KEY = ? and length(CR_DATE) = 14"
                                       " and CR_DATE not like '%/%'")
                            .arg(QLatin1String(table)),
                        {classKey})
                .toInt() > 0)
            return true;
    return false;
}

// Fills a row in memory only; nothing is stored. The dates are left empty, and each setting falls
// back to the text given last when the ini file has none.
ClassRow NewClassDefaults()
{
    ClassRow c;
    const QString prefix = ReadIni(QStringLiteral("Base"), QStringLiteral("課程編號格式"));
    c.CourseId =
        NextNumber(QStringLiteral("Courses"), prefix, QStringLiteral("CourseId"), appState().ClassNoLength);
    c.Echelon = QStringLiteral("00");
    c.TotHours = ReadIni(kDefaults, QStringLiteral("訓練總數"), QString(), QStringLiteral("3"));
    c.SignType = ReadIni(kDefaults, QStringLiteral("刷卡種類"), QString(), QStringLiteral("1"));
    c.TimeStart = ReadIni(kDefaults, QStringLiteral("時間"), QString(), QStringLiteral("09:00"));
    c.TimeEnd = ReadIni(kDefaults, QStringLiteral("結束時間"), QString(), QStringLiteral("12:00"));
    c.Place = ReadIni(kDefaults, QStringLiteral("地點"), QString(), QStringLiteral("會議室"));
    c.Charge = ReadIni(kDefaults, QStringLiteral("主辦單位"), QString(), QStringLiteral("人事室"));
    c.Signer = ReadIni(kDefaults, QStringLiteral("對象"), QString(), QStringLiteral("外部"));
    bool ok = false;
    const bool bookin =
        TextToBool(ReadIni(kDefaults, QStringLiteral("需要報名"), QString(), QStringLiteral("True")), &ok);
    // A setting that cannot be read as yes or no counts as yes.
    c.Bookin = ok ? bookin : true;
    return c;
}

// Returns the message of the first rule broken, or an empty text when the row may be saved. The
// row is changed along the way, so after a refusal it may already hold a filled-in end date.
QString PrepareClassForSave(ClassRow& row)
{
    // Leaving out the row's own RID lets an existing class be saved again without clashing with
    // itself.
    const int other =
        QueryScalar(
            QStringLiteral("select count(*) from Courses where CourseId = ? and Echelon = ? and RID <> ?"),
            {row.CourseId, row.Echelon, row.RID})
            .toInt();
    if (other > 0) return QStringLiteral("課程編號重覆");
    if (row.CourseId.trimmed().isEmpty()) return QStringLiteral("尚未選定課程");
    // The class number names the class's folders: a plain code only.
    if (!IsPlainClassNumber(row.CourseId.trimmed())) return ClassNumberMessage(row.CourseId.trimmed());
    if (const QString m = DateTextMessage(row.DateStart); !m.isEmpty()) return m;
    // An empty end means a class of one day. This must come before the check of the end date,
    // which would otherwise be given the empty text.
    if (row.DateEnd.trimmed().isEmpty()) row.DateEnd = row.DateStart;
    if (const QString m = DateTextMessage(row.DateEnd); !m.isEmpty()) return m;
    // With a difference of 0 or 1 no day lies between start and end, so there is nothing to tick
    // and marks left from a longer period are dropped.
    if (DayDifference(row.DateStart, row.DateEnd) <= 1) row.DateBet.clear();
    // This is why the count is repeated below: a batch typed as "1" passes the first check beside
    // a stored "01", and clashes only once it is written as "01" itself.
    row.Echelon = TwoDigitEchelon(row.Echelon);
    // Flags never set become false here, so that the row is stored with a definite value.
    if (!row.Score.isValid()) row.Score = false;
    if (!row.Bookin.isValid()) row.Bookin = false;
    // The batch written as two digits may now match another class.
    const int same =
        QueryScalar(
            QStringLiteral("select count(*) from Courses where CourseId = ? and Echelon = ? and RID <> ?"),
            {row.CourseId, row.Echelon, row.RID})
            .toInt();
    return same > 0 ? QStringLiteral("課程編號重覆") : QString();
}

// The row goes first: if saving throws, neither the defaults nor the teacher's entry is touched.
// The ini values are then the starting point of the next new class.
void SaveClass(ClassRow& row)
{
    classTable().save(row);
    WriteIni(kDefaults, QStringLiteral("訓練總數"), row.TotHours);
    WriteIni(kDefaults, QStringLiteral("刷卡種類"), row.SignType);
    WriteIni(kDefaults, QStringLiteral("時間"), row.TimeStart);
    WriteIni(kDefaults, QStringLiteral("結束時間"), row.TimeEnd);
    WriteIni(kDefaults, QStringLiteral("地點"), row.Place);
    WriteIni(kDefaults, QStringLiteral("主辦單位"), row.Charge);
    WriteIni(kDefaults, QStringLiteral("對象"), row.Signer);
    // Written as -1 or 0; NewClassDefaults reads it back through TextToBool.
    WriteIni(kDefaults, QStringLiteral("需要報名"),
             row.Bookin.toBool() ? QStringLiteral("-1") : QStringLiteral("0"));
    AddTeacherRegistrant(row.classKey(), row.TeacherId, row.Teacher);
}

void DeleteClass(int rid)
{
    classTable().remove(rid);
}

bool ClassKeyLocked(const QString& classKey)
{
    // An empty key must stop here, as it names no class and would be useless as a prefix to search
    // by.
    if (classKey.isEmpty()) return false;
    // Lessons carry the class key; check-in records carry the class number followed by the lesson
    // code, so they are found by the class number (of any batch: renumbering one would strand them).
    const QString classNumber = ClassKey(classKey).classNumber();
    // The two bounds form a half-open range that covers the keys beginning with the prefix. The
    // check-in records are counted only when no lesson was found.
    return QueryScalar(QStringLiteral("select count(*) from Course where INDEX_KEY >= ? and INDEX_KEY < ?"),
                       PrefixRange(classKey))
                   .toInt() > 0 ||
           QueryScalar(QStringLiteral("select count(*) from PSIO where INDEX_KEY >= ? and INDEX_KEY < ?"),
                       PrefixRange(classNumber))
                   .toInt() > 0;
}

bool IsClassDay(const QString& day, const QString& dateStart, const QString& dateEnd, const QString& dateBet)
{
    // The first and last day count as class days whatever DateBet says. Only the days between them
    // are looked up.
    if (day == dateStart || day == dateEnd) return true;
    if (day < dateStart || day > dateEnd) return false;
    const int i = DayDifference(dateStart, day);
    // The position is the number of days since the start. With a start on the 10th and DateBet
    // "10101", the 12th is position 2 and a class day, the 13th is position 3 and is not. A day
    // beyond the end of the text counts as unmarked.
    return i >= 0 && i < dateBet.size() && dateBet.at(i) == QLatin1Char('1');
}

bool PeriodSelectorAvailable(const QString& dateStart, const QString& dateEnd)
{
    const int d = DayDifference(dateStart, dateEnd);
    // Below a difference of 2 there is no day between start and end to choose: the 10th to the
    // 11th gives 1, the 10th to the 12th gives 2.
    return d >= 2 && d <= 251;
}

QString PeriodLengthMessage(const QString& dateStart, const QString& dateEnd)
{
    // This is the difference of the dates, not the count of days: 250 is still accepted and 251
    // brings the message.
    return DayDifference(dateStart, dateEnd) > 250 ? QStringLiteral("日期限制250日以內") : QString();
}

QString PeriodDay::label() const
{
    return FormatDateText(QString(), date) + QLatin1Char('(') + WeekdayName(DayOfWeekSundayFirst(date)) +
           QLatin1Char(')');
}

QList<PeriodDay> PeriodDays(const QString& dateStart, const QString& dateEnd, const QString& dateBet)
{
    QList<PeriodDay> days;
    const QDate s = ProcessDateOf(dateStart);
    const QDate e = ProcessDateOf(dateEnd);
    // A date that cannot be read gives an empty list; so does an end before the start, because the
    // loop below then never runs.
    if (!s.isValid() || !e.isValid()) return days;
    // Both ends are included, so the place in the list is also the position in DateBet. The 10th
    // to the 13th with "101" gives four days, of which the first and third are ticked; the fourth
    // has no character and stays unticked.
    for (QDate d = s; d <= e; d = d.addDays(1)) {
        const int i = static_cast<int>(s.daysTo(d));
        days << PeriodDay{d, i < dateBet.size() && dateBet.at(i) == QLatin1Char('1')};
    }
    return days;
}

// Weekdays are given as digits in Qt's numbering, 1 for Monday to 7 for Sunday. "135" ticks
// Monday, Wednesday and Friday and takes the tick off all other days.
void TickExactly(QList<PeriodDay>& days, const QString& weekdays)
{
    for (PeriodDay& d : days)
        d.ticked = weekdays.contains(QString::number(d.date.dayOfWeek()));
}

// Same digits as TickExactly, but ticks already set on other weekdays are kept.
void TickAlso(QList<PeriodDay>& days, const QString& weekdays)
{
    for (PeriodDay& d : days)
        if (weekdays.contains(QString::number(d.date.dayOfWeek()))) d.ticked = true;
}

void TickAll(QList<PeriodDay>& days, bool ticked)
{
    for (PeriodDay& d : days)
        d.ticked = ticked;
}

QString PeriodCountText(const QList<PeriodDay>& days)
{
    // Counts ticks alone, so a first or last day without one is not included in the number.
    int n = 0;
    for (const PeriodDay& d : days)
        n += d.ticked ? 1 : 0;
    return QStringLiteral("前後共") + QString::number(n) + QStringLiteral("天");
}

// The reverse of PeriodDays: the list must be complete and in date order, because each day is
// stored by position only. The cut at 255 does not touch periods the selector is offered for,
// which have at most 252 days.
QString DateBetOf(const QList<PeriodDay>& days)
{
    QString bet;
    for (const PeriodDay& d : days)
        bet += d.ticked ? QLatin1Char('1') : QLatin1Char('0');
    return bet.left(255);
}

QString TimeBoxMessage(const QString& text)
{
    if (text.trimmed().isEmpty()) return {};
    const QString hh = text.left(2);
    bool ok = false;
    const int h = hh.toInt(&ok);
    // The hour needs two digits and a colon: "09:00" passes, "9:00" fails at the third character.
    // The length is tested first, so that at(2) is never asked of a shorter text. Padding the
    // number and comparing catches what toInt alone would accept: "+9" reads as 9, but "09" is not
    // "+9".
    if (text.size() < 3 || text.at(2) != QLatin1Char(':') || !ok || PadNumber(h, 2) != hh)
        return QStringLiteral("時間格式有誤");
    return {};
}

StartOutcome StartCheckIn(const ClassRow& row, const QDate& today)
{
    // Today is written in the form of the stored dates, so the comparisons below can be made on
    // text.
    const QString t = FormatDateText(QString(), today);
    const QString& s = row.DateStart;
    const QString& e = row.DateEnd;
    const QString key = row.classKey();
    // A class over several days needs a lesson on its first and on its last day before it can
    // start; a class of one day can do without. An empty row has two equal dates, passes by here
    // and is refused below for its missing number.
    if (s != e) {
        const QString count =
            QStringLiteral("select count(*) from Course where INDEX_KEY = ? and DateStart = ?");
        if (QueryScalar(count, {key, s}).toInt() == 0)
            return {false, QStringLiteral("起始日期未設定課程"), {}};
        if (QueryScalar(count, {key, e}).toInt() == 0)
            return {false, QStringLiteral("結束日期未設定課程"), {}};
    }
    if (row.CourseId.trimmed().isEmpty() || row.Echelon.trimmed().isEmpty())
        return {false, QStringLiteral("尚未選定課程"), {}};
    if (IsClassDay(t, s, e, row.DateBet)) return {true, QString(), key};
    // Inside the period but on a day not ticked: the user is sent to the period days. Otherwise
    // today lies outside the period altogether.
    if (s < t && t < e) return {false, QStringLiteral("請點選期間日期查看"), {}};
    return {false, QStringLiteral("今天並不屬設定日期"), {}};
}

QStringList DistinctPlaces()
{
    return QueryList(
        QStringLiteral("select distinct Place from Courses where Place is not null order by Place"));
}

QStringList DistinctCharges()
{
    return QueryList(
        QStringLiteral("select distinct Charge from Courses where Charge is not null order by Charge"));
}

QStringList DistinctTimes(const QString& column, const QDate& today)
{
    // Anything but TimeEnd is taken as TimeStart, so the statement is built from one of two fixed
    // names and never from the caller's text.
    const QString c = column.compare(QLatin1String("TimeEnd"), Qt::CaseInsensitive) == 0
                          ? QStringLiteral("TimeEnd")
                          : QStringLiteral("TimeStart");
    // The year alone serves as the lower bound: as text, "2024/01/01" sorts after "2024" and
    // "2023/12/31" before it. So the times come from classes starting this year or later.
    return QueryList(
        QStringLiteral("select distinct %1 from Courses where DateStart > ? and %1 is not null order by %1")
            .arg(c),
        QString(), {PadNumber(today.year(), 4)});
}

QList<QPair<QString, QString>> SubjectCodes()
{
    // Only the first character of the setting is used, and it selects the code list: the default
    // X001 leads to the code type 課程科目X.
    const QString agency =
        ReadIni(QStringLiteral("Base"), QStringLiteral("委託代訓編號"), QString(), QStringLiteral("X001"))
            .left(1);
    QList<QPair<QString, QString>> out;
    for (const QSqlRecord& r : QueryRows(
             QStringLiteral("select CODE_SEQ, CODE_DESC from SYS_CODE where CODE_TYPE = ? order by CODE_SEQ"),
             {QStringLiteral("課程科目") + agency}))
        out << qMakePair(r.value(0).toString(), r.value(1).toString());
    return out;
}
