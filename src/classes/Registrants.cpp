/*
 * Holds the database side of a class's registrants: the field table, the search condition, the
 * list with check-in times, the hand check-in and the bulk delete. RegistrantWhere() builds a text
 * that starts at " from Booking", and QueryRegistrants() and DeleteRegistrants() each put their
 * own verb in front of it, so list and delete cover the same rows. Check-in records in PSIO are
 * tied to a registrant through RegistrantIdentity(), and reading and writing must both use it for
 * the times to be found. Grid cells are matched to RegistrantGridFields() purely by position.
 */
#include "Registrants.h"

#include "common/AppState.h"
#include "common/DateText.h"
#include "common/IniFile.h"
#include "common/SqlDialect.h"
#include "data/ClassKey.h"
#include "data/Schema.h"
#include "records/RecordChanges.h"
#include "records/RecordKinds.h"
#include "reports/WorkTable.h"
#include "schedule/LessonRules.h"

#include <QRegularExpression>
#include <QSqlQuery>

namespace
{
// Record types run from 0 to 5. The number sizes the lookup tables and the trailing cells of each
// row, so it has to match the fields CalIoTime1 to CalIoTime6 in RegistrantGridFields().
constexpr int kTypes = 6;
}

// The table is a function-local static, built on the first call and shared from then on, so the
// returned reference may be kept. Columns given without a binding, such as CR_TYPE and INDEX_KEY,
// carry no caption or box settings.
const FieldTable<RegistrantRow>& RegistrantFields()
{
    using F = FieldTable<RegistrantRow>;
    using R = RegistrantRow;
    using K = BoxKind;
    using T = FieldType;
    // The identity shows masked; a new row takes it in full until it is saved.
    const auto masked = [](const R& r, bool inserting) -> QString {
        return inserting || r.ID.isEmpty() ? r.ID : MaskIdentity(r.ID);
    };
    const auto shown = [](const QString& caption) {
        // For values that the form displays but the clerk cannot type, neither on insert nor
        // later.
        return Binding<R>{.caption = caption, .editable = Editable::Never};
    };
    // Each column once: its statements and, for the registration editor's form, its box.
    static const F table(
        QStringLiteral("Booking"),
        {F::text("NAME", &R::NAME,
                 {.caption = QStringLiteral("姓名"), .width = 30, .editable = Editable::OnInsert}),
         F::text("ID", &R::ID,
                 {.caption = QStringLiteral("身分證字號"),
                  .type = T::Identity,
                  .width = 10,
                  .editable = Editable::OnInsert,
                  .upper = true,
                  .shownText = masked}),
         F::text("IDNO", &R::IDNO, {.caption = QStringLiteral("會員編號"), .width = 10}),
         F::text("TEL", &R::TEL, {.caption = QStringLiteral("電話"), .width = 20}),
         F::text("Mobile", &R::Mobile, {.caption = QStringLiteral("手機"), .width = 32}),
         F::text("eMail", &R::eMail, {.caption = QStringLiteral("eMail"), .width = 50}),
         F::text("Address", &R::Address, {.caption = QStringLiteral("地址"), .width = 50}),
         F::text("ZIP", &R::ZIP, {.caption = QStringLiteral("郵遞區號"), .width = 5}),
         F::text("LINE", &R::LINE, {.caption = QStringLiteral("即時通"), .width = 30}),
         F::text("JOBTYPE", &R::JOBTYPE,
                 {.caption = QStringLiteral("工作類別"), .kind = K::EditableCombo, .width = 20}),
         F::text("GHour", &R::GHour, shown(QStringLiteral("必修時數"))),
         F::text("Score", &R::Score, shown(QStringLiteral("選修時數"))), F::text("CR_TYPE", &R::CR_TYPE),
         F::text("CR_DATE", &R::CR_DATE, shown(QStringLiteral("新增日期"))),
         F::text("INDEX_KEY", &R::INDEX_KEY),
         F::text("備註", &R::Remark, {.caption = QStringLiteral("備註"), .width = 255})});
    return table;
}

RegistrantRow NewRegistrant(const QString& classKey, const QDate& today)
{
    RegistrantRow r;
    r.INDEX_KEY = classKey;
    r.CR_TYPE = QStringLiteral("逐筆");
    // Year first and zero-padded, as in 2024/03/05, so that the list's default order by CR_DATE
    // follows the calendar even when compared as text.
    r.CR_DATE = today.toString(QStringLiteral("yyyy/MM/dd"));
    r.JOBTYPE = QStringLiteral("講師");
    return r;
}

QString ClassSignType(const QString& classKey)
{
    return QueryScalar(QStringLiteral("select SignType from Courses where ") + ClassKey::coursesCondition(),
                       {classKey})
        .toString();
}

// Reads signType as pairs of digits. "000011" gives CalIoTime5 and "001100" gives CalIoTime3.
// "001111" also gives CalIoTime5, because the third pair is tested first. Anything else, including
// an empty or short text, falls back to CalIoTime.
FirstColumn FirstCheckInColumn(const QString& signType)
{
    if (signType.mid(0, 2) == QLatin1String("00")) {
        if (signType.mid(4, 2) == QLatin1String("11"))
            return {QStringLiteral("CalIoTime5"), QStringLiteral("晚到")};
        if (signType.mid(4, 2) == QLatin1String("00") && signType.mid(2, 2) == QLatin1String("11"))
            return {QStringLiteral("CalIoTime3"), QStringLiteral("午到")};
    }
    return {QStringLiteral("CalIoTime"), QStringLiteral("簽到")};
}

QStringList RegistrantGridFields()
{
    // The order is a contract with QueryRegistrants(), which fills its cells in this sequence, and
    // with the editor, which shows the first seven and hides the rest. A field added in the middle
    // must be added at the same place in both.
    return {QStringLiteral("CalIoTime"),  QStringLiteral("NAME"),       QStringLiteral("CalID"),
            QStringLiteral("TEL"),        QStringLiteral("Mobile"),     QStringLiteral("GHour"),
            QStringLiteral("JOBTYPE"),    QStringLiteral("ID"),         QStringLiteral("IDNO"),
            QStringLiteral("CalIoType"),  QStringLiteral("CalIoTime1"), QStringLiteral("CalIoTime2"),
            QStringLiteral("CalIoTime3"), QStringLiteral("CalIoTime4"), QStringLiteral("CalIoTime5"),
            QStringLiteral("CalIoTime6")};
}

SqlText RegistrantWhere(const RegistrantQuery& q)
{
    const SqlDialect& dialect = SqlDialect::of(Con1());
    const QString base = QStringLiteral(" from Booking");
    SqlText s = BuildWhereFromFilters({{q.name, QStringLiteral("NAME")},
                                       {q.tel, QStringLiteral("TEL")},
                                       {q.mobile, QStringLiteral("Mobile")},
                                       {q.hours, QStringLiteral("GHour")},
                                       {q.classKey, QStringLiteral("INDEX_KEY")}},
                                      base, QString(), QString(), dialect);
    if (!q.identity.trimmed().isEmpty()) {
        // The text still equals the base when no other filter added a condition, and only then
        // does this one open with "where". Its parameter goes last because its placeholder does.
        // An identity of "A123" is searched as "%A123%", so any part of the number matches.
        s.text += (s.text == base ? QStringLiteral(" where ") : QStringLiteral(" and ")) +
                  QStringLiteral("ID") + dialect.like() + QStringLiteral("?");
        s.params << QLatin1Char('%') + q.identity.trimmed() + QLatin1Char('%');
    }
    return s;
}

// Reads the check-in records of the class once into lookups by person, then walks the registrants
// and picks their times from there. The date does not filter registrants; it only decides which
// check-in appears in the first cell.
GridRows QueryRegistrants(const SqlText& where, const QString& classKey, const QString& checkInDate,
                          const QString& order)
{
    const QString key = RecordIdentityColumn();
    // The first record of each type of each person in the class, and the check-in of the date.
    QHash<QString, QString> times[kTypes];
    QHash<QString, QString> checkInOnDate;
    const QVariantList range = ClassKey(classKey).numberRange();
    ForEachRow(
        QStringLiteral("select IDNO, IODATE, IOTIME, IOTYPE from PSIO where INDEX_KEY >= ? and INDEX_KEY < ?"
                       " order by RID"),
        Con1(), {range[0], range[1]}, [&](const QSqlQuery& q) {
            const QString person = q.value(0).toString().trimmed();
            bool ok = false;
            const int type = q.value(3).toString().toInt(&ok);
            // A type that is not a number or lies outside 0 to 5 has no column, and using it as an
            // index would run past the array.
            if (!ok || type < 0 || type >= kTypes) return;
            // Rows arrive in RID order, so keeping the first entry for a person keeps the earliest
            // record of that type.
            if (!times[type].contains(person)) times[type].insert(person, q.value(2).toString());
            if (type == 0 && q.value(1).toString() == checkInDate && !checkInOnDate.contains(person))
                checkInOnDate.insert(person, q.value(2).toString());
        });
    GridRows out;
    const QString columns =
        QStringLiteral("select RID, NAME, ID, IDNO, TEL, Mobile, GHour, JOBTYPE, CR_TYPE");
    // The order is pasted into the statement, since a placeholder cannot stand for a column name.
    // Callers must pass column names from code, never typed text. An empty order sorts by creation
    // date, with RID settling ties.
    ForEachRow(columns + where.text + QStringLiteral(" order by ") +
                   (order.isEmpty() ? QStringLiteral("CR_DATE, RID") : order),
               Con1(), where.params, [&](const QSqlQuery& q) {
                   auto v = [&q](int i) { return q.value(i).toString(); };
                   // This must be the same identity that RecordHandCheckIn() writes to PSIO.IDNO,
                   // otherwise the lookups find nothing and the person seems not to have come.
                   const QString person = RegistrantIdentity(key, v(2), v(3));
                   // Without a date the first check-in of any day is shown. With one, a person who
                   // came only on other days gets an empty cell.
                   const QString checkIn =
                       checkInDate.trimmed().isEmpty() ? times[0].value(person) : checkInOnDate.value(person);
                   // The cells follow RegistrantGridFields() one by one: cell 2 is the masked
                   // identity, while cell 7 holds it in full. Cell 9 shows the creation type only
                   // for "臨時".
                   QStringList row{checkIn,
                                   v(1),
                                   MaskIdentity(v(2), MaskPurpose::Export),
                                   v(4),
                                   v(5),
                                   v(6),
                                   v(7),
                                   v(2),
                                   v(3),
                                   v(8) == QStringLiteral("臨時") ? QStringLiteral("臨時") : QString()};
                   // Type t lands in cell 10 + t, so type 2 fills cell 12, which is CalIoTime3.
                   for (int t = 0; t < kTypes; ++t)
                       row << ToColonTime(times[t].value(person));
                   out.rids << q.value(0).toInt();
                   out.rows << row;
               });
    return out;
}

// Files a type 0 record for the registrant and gives a number to one who has no identity yet. The
// result reports the two separately: newId can be set while recorded stays false, when an earlier
// check-in is found after the number was given.
HandCheckIn RecordHandCheckIn(const QString& classKey, int bookingRid, const QString& stationNo,
                              const QDateTime& now, const QString& lessonInHand,
                              const SealedChange* authority)
{
    HandCheckIn out;
    const RegistrantRow r = RegistrantFields().load(bookingRid);
    // A RID of 0 means the registrant was not found, for instance because another desk deleted it.
    // Nothing is written then.
    if (r.RID == 0) return out;
    QString id = r.ID.trimmed();
    if (id.isEmpty()) {
        const bool registration =
            QueryScalar(QStringLiteral("select Bookin from Courses where ") + ClassKey::coursesCondition(),
                        {classKey})
                .toBool();
        // A class with Bookin set numbers within its own Booking rows, limited to the width of the
        // ID column. Other classes draw the next number from PSPN, with a width of 10.
        id = registration
                 ? NextNumberWhere(QStringLiteral("Booking"), {QStringLiteral("INDEX_KEY = ?"), {classKey}},
                                   QStringLiteral("VID"), QStringLiteral("ID"),
                                   schema::columnWidth(QStringLiteral("Booking"), QStringLiteral("ID")))
                 : NextNumber(QStringLiteral("PSPN"), QStringLiteral("VID"), QStringLiteral("ID"), 10);
        ExecOrThrow(QStringLiteral("update PSPN set ID = ? where NAME = ?"), Con1(), {id, r.NAME});
        ExecOrThrow(QStringLiteral("update Booking set ID = ? where INDEX_KEY = ? and NAME = ?"), Con1(),
                    {id, classKey, r.NAME});
        out.newId = id;
    }
    // The record carries the identity the station records for this person.
    const QString person = RegistrantIdentity(RecordIdentityColumn(), id, r.IDNO);
    const QVariantList range = ClassKey(classKey).numberRange();
    // One type 0 record in the whole class range is enough to decline. The count is needed
    // although the editor starts only from an empty cell, because that cell is also empty when the
    // check-in lies on a date other than the one searched for.
    if (QueryScalar(
            QStringLiteral("select count(*) from PSIO where INDEX_KEY >= ? and INDEX_KEY < ? and IDNO = ?"
                           " and IOTYPE = '0'"),
            {range[0], range[1], person})
            .toInt() > 0)
        return out;
    // The date has the same YYYMMDD form as the editor's date box, which the list compares as
    // plain text. The time is six digits without separators, so 09:05:07 is stored as 090507.
    InsertRecordAudited({{QStringLiteral("DOOR"), stationNo},
                         {QStringLiteral("IDNO"), person},
                         {QStringLiteral("IODATE"), FormatDateText(QStringLiteral("YYYMMDD"), now)},
                         {QStringLiteral("IOTIME"), now.toString(QStringLiteral("HHmmss"))},
                         {QStringLiteral("IOTYPE"), QStringLiteral("0")},
                         {QStringLiteral("IOWay"), QStringLiteral("IT")},
                         {QStringLiteral("NET"), QStringLiteral("N")},
                         {QStringLiteral("INDEX_KEY"), HandCheckInKey(classKey, lessonInHand, now)}},
                        authority);
    out.recorded = true;
    return out;
}

// Chooses the key a hand check-in is filed under: the lesson in hand if it belongs to this class,
// otherwise the lesson nearest to now, otherwise the class itself.
QString HandCheckInKey(const QString& classKey, const QString& lessonInHand, const QDateTime& now)
{
    const QString classNo = ClassKey(classKey).classNumber();
    const QList<LessonRow> lessons = LessonsOf(classKey);
    auto keyOf = [&classKey](const LessonRow& l) { return LessonKeyOf(classKey, l.CNo4, l.TimeStart); };
    for (const LessonRow& l : lessons)
        if (!lessonInHand.isEmpty() && keyOf(l) == lessonInHand) return lessonInHand;
    if (lessons.isEmpty()) return classKey;
    const QString today = FormatDateText(QString(), now.date());
    // Minutes since midnight, the unit of the lesson times below: 13:05 becomes 785.
    const int t = now.time().hour() * 60 + now.time().minute();
    auto setting = [](const char* key) {
        return ReadIni(QStringLiteral("Base"), QString::fromUtf8(key), QString(), QStringLiteral("0"))
            .toInt();
    };
    // Both margins widen the span in which a lesson counts as running. A missing or non-numeric
    // setting gives 0, which leaves the bare lesson times.
    const int before = setting("上課前幾分鐘開始簽到");
    const int after = setting("下課後幾分鐘內可簽退");
    const LessonRow* best = nullptr;
    int bestDistance = 0;
    for (const LessonRow& l : lessons) {
        int distance = 0; // minutes from the lesson's span, days weighing more than any time of day
        try {
            const int start = MinutesOfTime(l.TimeStart);
            const int end = MinutesOfTime(l.TimeEnd);
            // Take a lesson from 540 to 720 with margins of 30 and 10. At 525 the distance is 0,
            // at 480 it is 510 - 480 = 30, and at 740 it is 740 - 720 - 10 = 10. A lesson one day
            // away scores 24 * 60 * 2 = 2880, so a lesson of today is preferred.
            if (l.DateStart.trimmed() == today)
                distance = t < start - before ? start - before - t : (t > end + after ? t - end - after : 0);
            else
                distance =
                    24 * 60 * (1 + static_cast<int>(qAbs(ParseProcessDate(l.DateStart).daysTo(now.date()))));
        } catch (const ConvertError&) {
            continue; // a lesson without a readable date or time holds no moment
        }
        // The strict comparison keeps the earlier lesson in the list when two are equally near.
        // The pointer stays valid because the list is not changed during the loop.
        if (!best || distance < bestDistance) {
            best = &l;
            bestDistance = distance;
        }
    }
    return best ? keyOf(*best) : classKey;
}

// True only for a number that has the expected form and fails the checksum. Any other form returns
// false, so the editor asks nothing about it. A123456789 sums to 1 + 120 + 9 = 130 and passes;
// with a final 0 the sum is 121 and the result is true.
bool IdentityCheckDigitWrong(const QString& id)
{
    static const QRegularExpression form(QStringLiteral("^[A-Z][0-9]{9}$"));
    const QString t = id.trimmed().toUpper();
    if (!form.match(t).hasMatch()) return false;
    // The letter's number, by the letters' order of issue.
    static const QString letters = QStringLiteral("ABCDEFGHJKLMNPQRSTUVXYWZIO");
    const int n = static_cast<int>(letters.indexOf(t[0])) + 10;
    int sum = n / 10 + (n % 10) * 9;
    for (int i = 1; i <= 8; ++i)
        sum += (t[i].unicode() - '0') * (9 - i);
    sum += t[9].unicode() - '0';
    return sum % 10 != 0;
}

// Expects a text from RegistrantWhere(). With no conditions after " from Booking" the delete would
// empty the table, so the class key has to be among the filters. The returned number is counted by
// a separate statement just before the delete.
int DeleteRegistrants(const SqlText& where)
{
    const int n = QueryScalar(QStringLiteral("select count(*)") + where.text, where.params).toInt();
    ExecOrThrow(QStringLiteral("delete") + where.text, Con1(), where.params);
    return n;
}

QStringList JobTypesOf(const QString& classKey)
{
    QStringList out;
    // The range is half-open: the lower bound is included and the upper one is not. A blank
    // JOBTYPE stored in the class comes back as a blank entry.
    const QVariantList range = PrefixRange(classKey);
    ForEachRow(QStringLiteral("select distinct JOBTYPE from Booking where INDEX_KEY >= ? and INDEX_KEY < ?"
                              " order by JOBTYPE"),
               Con1(), {range[0], range[1]}, [&out](const QSqlQuery& q) { out << q.value(0).toString(); });
    return out;
}

// The lookup ignores case by raising both sides to upper case, and the lowest RID wins when a
// field is listed twice. Without a row the caption stays empty, which the editor takes as a sign
// to keep its own title. A mark of -1 turns shown off.
FieldCaption RegistrantFieldCaption(const QString& field)
{
    FieldCaption c;
    const QList<QSqlRecord> rows =
        QueryRows(QStringLiteral("select CODE_DESC, MARK from SYS_CODE where CODE_TYPE = ?"
                                 " and upper(CODE_SEQ) = ? order by RID"),
                  {QStringLiteral("PSPN_DBGRID1"), field.toUpper()});
    if (rows.isEmpty()) return c;
    c.caption = rows[0].value(0).toString();
    c.shown = rows[0].value(1).toString().trimmed().toInt() >= 0; // a missing or unreadable mark is 0
    return c;
}
