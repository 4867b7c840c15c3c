#include "CloudImport.h"
#include "common/Changes.h"

#include "ServiceClient.h"
#include "common/AppState.h"
#include "common/DateText.h"
#include "common/FieldTypes.h"
#include "common/Files.h"
#include "common/IniFile.h"
#include "common/Sql.h"
#include <cmath>

#include <QJsonDocument>
#include <QJsonObject>

namespace
{
// A member's text: JSON null reads as empty text (stored as such, never NULL), a number as its
// digits.
QString text(const QJsonValue& v)
{
    if (v.isNull() || v.isUndefined()) return QString(0, QChar());
    if (v.isDouble()) {
        // A whole number within the range of 64 bits is written without a point; any other
        // (1e111, a fraction, not a number) as the number it is: never cast out of range.
        const double d = v.toDouble();
        const bool whole = std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.2e18;
        return whole ? QString::number(static_cast<qint64>(d)) : QString::number(d);
    }
    if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return v.toString();
}

QString member(const QJsonObject& o, const char* name)
{
    return text(o.value(QString::fromUtf8(name)));
}

int columnOf(const QStringList& header, const char* name)
{
    for (int i = 0; i < header.size(); ++i)
        if (header[i].trimmed().compare(QString::fromUtf8(name), Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QString at(const QStringList& values, int i)
{
    return i >= 0 && i < values.size() ? values[i] : QString();
}

// A person of the class number: added under the number and batch "00" when no row of the number
// has the ID; otherwise the row of batch "00" with that ID takes the values.
void upsertPerson(const QString& number, const QString& id, const QList<const char*>& columns,
                  const QVariantList& values)
{
    QVariantList where = PrefixRange(number);
    where << id;
    const bool known =
        QueryScalar(
            QStringLiteral("select count(*) from Booking where INDEX_KEY >= ? and INDEX_KEY < ? and ID = ?"),
            where)
            .toInt() > 0;
    QStringList names;
    for (const char* c : columns)
        names << QString::fromLatin1(c);
    const QString key = number + QStringLiteral("00");
    if (!known) {
        QStringList marks(names.size() + 2, QStringLiteral("?"));
        ExecOrThrow(QStringLiteral("insert into Booking (%1, INDEX_KEY, ID) values (%2)")
                        .arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                    Con1(), values + QVariantList{key, id});
        return;
    }
    // Every batch of the number that lists the person is updated (and so stamped): a registrant
    // kept in batch 01 is not taken for one the service no longer lists.
    ExecOrThrow(QStringLiteral("update Booking set %1 = ? where INDEX_KEY >= ? and INDEX_KEY < ? and ID = ?")
                    .arg(names.join(QStringLiteral(" = ?, "))),
                Con1(), values + where);
}

QVariantList prefix(const QString& p, QVariantList more = {})
{
    QVariantList v = PrefixRange(p);
    v += more;
    return v;
}
} // namespace

QString RocToDateText(const QString& roc)
{
    // Seven digits, ROC year 1 or later: the one reader of ROC dates.
    const FieldValue v = ReadFieldValue(FieldType::RocDate, roc);
    if (!v.ok() || v.value.isEmpty()) return {};
    const QString& t = v.value;
    return FormatDateText(QString(),
                          QDate(t.left(3).toInt() + 1911, t.mid(3, 2).toInt(), t.mid(5, 2).toInt()));
}

QList<ListedClass> ListClasses(const QJsonArray& classes, const QDate& today)
{
    QList<ListedClass> out;
    for (int i = 0; i < classes.size(); ++i) {
        ListedClass c;
        c.element = i;
        const QJsonObject o = classes.at(i).toObject();
        const QString end = RocToDateText(member(o, "clsedt"));
        // A class that ended a year ago or earlier is left empty.
        const QDate ended = end.isEmpty() ? QDate() : ParseProcessDate(end);
        if (!ended.isValid() || today.addDays(-365) < ended) {
            c.classNo = member(o, "clssno").trimmed();
            c.name = member(o, "clsnam");
            if (!c.classNo.isEmpty() && c.name.startsWith(c.classNo)) c.name = c.name.mid(c.classNo.size());
            c.dateStart = RocToDateText(member(o, "clssdt"));
            c.dateEnd = end;
            c.hours = member(o, "hours");
        }
        out << c;
    }
    return out;
}

RegistrantDoc ParseRegistrantDoc(const QString& raw)
{
    RegistrantDoc d;
    QString body = raw;
    body.remove(QLatin1Char('"'));
    QStringList lines = body.split(QLatin1Char('\n'));
    const QStringList header = lines.isEmpty() ? QStringList() : lines.takeFirst().split(QLatin1Char(','));
    d.sno = columnOf(header, "sno");
    // A body that is no registrant document must never wipe the class's registrants.
    if (body.trimmed().isEmpty() || d.sno < 0) {
        d.error = QStringLiteral("網站傳回的學員名單無法辨識（缺少 sno 欄），本次匯入未寫入任何資料");
        return d;
    }
    d.name = columnOf(header, "name");
    d.address = columnOf(header, "tnsadr");
    d.mobile = columnOf(header, "mobile");
    d.tel = columnOf(header, "tel");
    d.tel2 = columnOf(header, "tel2");
    d.email = columnOf(header, "email");
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (i == lines.size() - 1) {
            if (line.trimmed().isEmpty()) continue;          // the empty last line
            line.replace(QStringLiteral("null"), QString()); // missing values on the last line
        }
        QStringList values = line.split(QLatin1Char(','));
        for (int k = 1; k < values.size(); ++k)
            values[k] = values[k].trimmed();
        if (!values.isEmpty() && values[0].endsWith(QLatin1Char('\r'))) values[0].chop(1);
        d.rows << values;
    }
    return d;
}

QString ImportQuestion(const ListedClass& c)
{
    return QStringLiteral("匯入編號: ") + c.classNo + QStringLiteral(" 講習名稱:") + c.name +
           QStringLiteral(" ??");
}

QString ImportOutcome::message() const
{
    return QStringLiteral("匯入課程編號 :") + classNo + QStringLiteral(" 及學員 ") +
           QString::number(registrants) + QStringLiteral("筆");
}

namespace
{
// The class row: new, or every batch of the number updated.
void importClassRow(const ListedClass& c)
{
    const QString& n = c.classNo;
    if (QueryScalar(QStringLiteral("select count(*) from Courses where CourseId = ?"), {n}).toInt() == 0)
        ExecOrThrow(QStringLiteral(
                        "insert into Courses (CourseId, Echelon, Course, DateStart, DateEnd, Charge, Signer,"
                        " TotHours, Bookin, DateBet) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    Con1(),
                    {n, QStringLiteral("00"), c.name, c.dateStart, c.dateEnd,
                     ReadIni(QStringLiteral("Base"), QStringLiteral("Company Name")), QStringLiteral("外部"),
                     c.hours, true, QStringLiteral("")});
    else
        ExecOrThrow(QStringLiteral("update Courses set Course = ?, DateStart = ?, DateEnd = ?, TotHours "
                                   "= ? where CourseId = ?"),
                    Con1(), {c.name, c.dateStart, c.dateEnd, c.hours, n});
}

// The listed registrants, each stamped; those the service no longer lists go. The number of lines.
int importRegistrants(const QString& n, const RegistrantDoc& doc, const QString& stamp)
{
    int count = 0;
    // Registrants, each stamped.
    for (const QStringList& v : doc.rows) {
        const QString sno = at(v, doc.sno);
        const QVariantList data{at(v, doc.name), at(v, doc.address), at(v, doc.tel), at(v, doc.mobile),
                                at(v, doc.email)};
        upsertPerson(n, sno, {"NAME", "Address", "TEL", "Mobile", "eMail", "JOBTYPE", "CR_DATE"},
                     data + QVariantList{QStringLiteral("學員"), stamp});
        ++count;
    }
    // Registrants the service no longer lists (and teachers, and those added here) go.
    ExecOrThrow(QStringLiteral("delete from Booking where INDEX_KEY >= ? and INDEX_KEY < ?"
                               " and (CR_DATE is null or CR_DATE <> ?)"),
                Con1(), prefix(n, {stamp}));
    return count;
}

// Lessons and their teachers, from the class list the row came from. The number of lessons.
int importLessons(const ListedClass& c, const QByteArray& listDocument, const QString& stamp)
{
    const QString& n = c.classNo;
    int count = 0;
    const QJsonArray classes = ClassArrayOf(listDocument).value_or(QJsonArray());
    const QJsonArray lessons = classes.at(c.element).toObject().value(QStringLiteral("sctcourse")).toArray();
    for (const QJsonValue& lv : lessons) {
        const QJsonObject l = lv.toObject();
        const QString lk = member(l, "index_key").trimmed();
        // A lesson of another class (or of none) stops the import: nothing is written.
        if (lk != n)
            throw DbError(QStringLiteral("課程「") + member(l, "subject") + QStringLiteral("」的講習編號「") +
                          lk + QStringLiteral("」不是匯入的講習 ") + n +
                          QStringLiteral("，匯入停止，未寫入任何資料"));
        const QVariantList cols{member(l, "subject"),
                                member(l, "cno2"),
                                member(l, "cno4"),
                                member(l, "datestart"),
                                member(l, "timestart"),
                                member(l, "timeend"),
                                SafeStrToInt(member(l, "hours")),
                                member(l, "teacherid"),
                                member(l, "teacher"),
                                member(l, "noonrs"),
                                member(l, "noonre"),
                                member(l, "nightrs"),
                                member(l, "nightre"),
                                member(l, "r1"),
                                member(l, "r2"),
                                member(l, "r3"),
                                stamp};
        const QVariantList where = prefix(lk, {member(l, "datestart"), member(l, "timestart")});
        const bool exists =
            QueryScalar(QStringLiteral("select count(*) from Course where INDEX_KEY >= ? and INDEX_KEY < ?"
                                       " and DateStart = ? and TimeStart = ?"),
                        where)
                .toInt() > 0;
        const QString columns =
            QStringLiteral("Subject, CNo2, CNo4, DateStart, TimeStart, TimeEnd, Hours, teacherID, teacher,"
                           " noonRS, noonRE, nightRS, nightRE, R1, R2, R3, CR_DATE");
        if (!exists) {
            ExecOrThrow(QStringLiteral("insert into Course (%1, INDEX_KEY) values (?, ?, ?, ?, ?, ?, ?, "
                                       "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                            .arg(columns),
                        Con1(), cols + QVariantList{lk + QStringLiteral("00")});
        } else {
            QStringList sets;
            for (const QString& col : columns.split(QLatin1Char(',')))
                sets << col.trimmed() + QStringLiteral(" = ?");
            ExecOrThrow(
                QStringLiteral("update Course set %1 where INDEX_KEY >= ? and INDEX_KEY < ? and DateStart = ?"
                               " and TimeStart = ?")
                    .arg(sets.join(QStringLiteral(", "))),
                Con1(), cols + where);
        }
        ++count;
        // The lesson's teacher as a registrant of the class ("講師"); a lesson without a
        // teacher's identity number adds none.
        const QString teacherId = member(l, "teacherid").trimmed();
        if (teacherId.isEmpty()) continue;
        upsertPerson(lk, teacherId, {"NAME", "JOBTYPE", "CR_DATE"},
                     {member(l, "teacher"), QStringLiteral("講師"), stamp});
    }
    return count;
}
} // namespace

ImportOutcome ImportClass(const ListedClass& c, const RegistrantDoc& doc, const QByteArray& listDocument,
                          const QDateTime& now)
{
    ImportOutcome out;
    out.classNo = c.classNo;
    if (c.empty()) {
        out.error = QStringLiteral("尚未選定講習");
        return out;
    }
    if (!doc.error.isEmpty()) {
        out.error = doc.error;
        return out;
    }
    const QString n = c.classNo;
    // The class number names folders later: only a plain code is taken, and nothing is written.
    if (!IsPlainClassNumber(n)) {
        out.error = ClassNumberMessage(n);
        return out;
    }
    // The rows of a class are found by the keys that begin with its number: a number of another
    // length would take in the rows of every class whose number it begins ("113" those of
    // "11300000002").
    if (n.size() != appState().ClassNoLength) {
        out.error = QStringLiteral("講習編號「%1」不是 %2 個字元（設定「課程編號長度」），未匯入任何資料")
                        .arg(n)
                        .arg(appState().ClassNoLength);
        return out;
    }
    const QString stamp = FormatDateText(QStringLiteral("YYYYMMDDHHMMSS"), now);
    try {
        Transaction tx(Con1());
        importClassRow(c);
        out.registrants = importRegistrants(n, doc, stamp);
        out.lessons = importLessons(c, listDocument, stamp);
        for (const char* table : {"Courses", "Booking", "Course"})
            AnnounceChange({QString::fromLatin1(table), n, {}});
        tx.commit();
    } catch (const DbError& e) {
        out.error = e.text();
        out.registrants = 0;
        out.lessons = 0;
    }
    return out;
}
