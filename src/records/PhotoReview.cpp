/*
 * Builds the review wall of a class and counts or looks up the marks clerks gave its photographs.
 * Marks are not stored with the records: they are audit rows, reduced to the last one for each
 * record and then joined to PSIO by record number. ReviewWallOf reads the trainees first, because
 * the records that follow are attached to them by identity. The same reduction feeds the counts
 * and DoubtfulIdentities, so they agree on which mark is in force.
 */
#include "PhotoReview.h"

#include "DeskExceptions.h"
#include "RecordChanges.h"
#include "RecordKinds.h"
#include "common/Sql.h"
#include "data/ClassKey.h"

#include <QFileInfo>
#include <QHash>
#include <QSqlQuery>
#include <algorithm>

namespace
{
struct Mark {
    QString mark, note;
};

// The last review of each record in audit rows, by record.
QHash<int, Mark> lastMarksOf(const QList<RecordAudit>& rows)
{
    // The rows must come oldest first, as AuditRowsOfClass returns them: insert() replaces an
    // earlier entry, so 本人 followed by 存疑 leaves 存疑.
    QHash<int, Mark> out;
    for (const RecordAudit& a : rows)
        if (a.operation == kReviewOperation)
            out.insert(a.recordRid,
                       {NewValue(a, QStringLiteral("Review")), NewValue(a, QStringLiteral("ReviewNote"))});
    return out;
}

QHash<int, Mark> lastMarks(const QString& classNo)
{
    return lastMarksOf(AuditRowsOfClass(classNo, 0, kReviewOperation));
}
} // namespace

QList<ReviewTrainee> ReviewWallOf(const QString& classKey, const QString& identityColumn)
{
    const ClassKey key(classKey);
    const QString classNo = key.classNumber();
    QList<ReviewTrainee> out;
    // Holds positions in `out`, which stay valid while the list grows; the sort at the end would
    // break them, so it runs after the last lookup.
    QHash<QString, qsizetype> byId;
    ForEachRow(
        QStringLiteral(
            "select NAME, ID, IDNO from Booking where INDEX_KEY = ? and JOBTYPE <> '講師' order by RID"),
        Con1(), {classKey}, [&](const QSqlQuery& q) {
            ReviewTrainee t;
            t.name = q.value(0).toString().trimmed();
            t.identity = RegistrantIdentity(identityColumn, q.value(1).toString(), q.value(2).toString());
            t.shown = MaskIdentity(q.value(1).toString());
            // A trainee without an identity cannot be matched to records, and a repeated booking
            // would split the photographs; the booking with the lowest RID wins.
            if (t.identity.isEmpty() || byId.contains(t.identity)) return;
            byId.insert(t.identity, out.size());
            out << t;
        });
    const QHash<int, Mark> marks = lastMarks(classNo);
    const QVariantList range = key.numberRange();
    ForEachRow(
        QStringLiteral("select RID, IDNO, INDEX_KEY, IODATE, IOTIME, IOTYPE, IOWay, FaceCheck from PSIO"
                       " where INDEX_KEY >= ? and INDEX_KEY < ? order by IODATE, IOTIME, RID"),
        Con1(), range, [&](const QSqlQuery& q) {
            const auto at = byId.constFind(q.value(1).toString().trimmed());
            // Records of people not on the list, such as a 講師 left out by the query above, do not
            // appear on the wall.
            if (at == byId.cend()) return;
            ReviewPhoto p;
            p.rid = q.value(0).toInt();
            p.lessonKey = q.value(2).toString();
            p.date = q.value(3).toString();
            p.time = q.value(4).toString();
            p.ioType = q.value(5).toString();
            p.faceCheck = q.value(7).toString();
            const QString file = RecordPhotoFile(classKey, q.value(1).toString(), p.date, p.time, p.ioType,
                                                 q.value(6).toString());
            // Without a usable photograph `file` stays empty, but the entry is still added, so the
            // record keeps its place in the time order.
            if (QFileInfo::exists(file) && !file.endsWith(QLatin1String("unSign.jpg"))) p.file = file;
            p.mark = marks.value(p.rid).mark;
            p.note = marks.value(p.rid).note;
            ReviewTrainee& t = out[at.value()];
            t.flagged = t.flagged || p.flagged();
            t.photos << p;
        });
    // A stable sort keeps the booking order within the flagged group and within the rest.
    std::stable_sort(out.begin(), out.end(),
                     [](const ReviewTrainee& a, const ReviewTrainee& b) { return a.flagged && !b.flagged; });
    return out;
}

ReviewCounts ReviewCountsOf(const QString& classNo)
{
    ReviewCounts c;
    const QVariantList range = ClassKey(classNo).numberRange();
    // This condition mirrors ReviewPhoto::flagged(): NULL and empty mean not checked, "1" means
    // one face. Change both together.
    c.flagged =
        QueryScalar(QStringLiteral("select count(*) from PSIO where INDEX_KEY >= ? and INDEX_KEY < ?"
                                   " and FaceCheck is not null and FaceCheck <> '' and FaceCheck <> '1'"),
                    range)
            .toInt();
    // ReviewMarksOf leaves `flagged` at 0, so the two mark counts are copied one by one instead of
    // assigning the whole struct.
    const ReviewCounts marks = ReviewMarksOf(AuditRowsOfClass(classNo, 0, kReviewOperation));
    c.confirmed = marks.confirmed;
    c.doubtful = marks.doubtful;
    return c;
}

ReviewCounts ReviewMarksOf(const QList<RecordAudit>& trail)
{
    ReviewCounts c;
    for (const Mark& m : lastMarksOf(trail)) {
        // A record whose last mark is neither word counts in neither total, even if an earlier
        // mark did.
        if (m.mark == QStringLiteral("本人")) ++c.confirmed;
        if (m.mark == QStringLiteral("存疑")) ++c.doubtful;
    }
    return c;
}

QString ReviewCountsLine(const ReviewCounts& c)
{
    return QStringLiteral("photographs: %1 flagged, %2 confirmed, %3 doubtful")
        .arg(c.flagged)
        .arg(c.confirmed)
        .arg(c.doubtful);
}

QSet<QString> DoubtfulIdentities(const QString& lessonKey, const QString& rocDay)
{
    // The marks are read for the whole class, since audit rows are selected by class number; the
    // query below narrows the records to the key and day.
    const QHash<int, Mark> marks = lastMarks(ClassKey(lessonKey).classNumber());
    QSet<QString> out;
    const QVariantList range = PrefixRange(lessonKey.trimmed());
    ForEachRow(
        QStringLiteral("select RID, IDNO from PSIO where INDEX_KEY >= ? and INDEX_KEY < ? and IODATE = ?"),
        Con1(), {range[0], range[1], rocDay}, [&](const QSqlQuery& q) {
            // A record never reviewed yields an empty Mark here and is passed over. One doubtful
            // record is enough to include the identity, and the set absorbs repeats.
            if (marks.value(q.value(0).toInt()).mark == QStringLiteral("存疑"))
                out.insert(q.value(1).toString().trimmed());
        });
    return out;
}
