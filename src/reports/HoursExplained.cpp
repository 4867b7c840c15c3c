/*
 * Turns the hours computation of a class into rows of reasons in words, then filters them and lays
 * them out as a CSV table or a printable report. ExplainHours() comes first: it has the run reread
 * the class and compute, then joins in the registrants' names and the corrections made after
 * sending. The selection, table and report functions work on that list without computing again.
 * Files are named and placed through the same ReportRun, so its activate() has to succeed before a
 * file is saved.
 */
#include "HoursExplained.h"

#include "common/DateText.h"
#include "common/Files.h"
#include "common/IniFile.h"
#include "common/Sql.h"
#include "data/DataModule.h"
#include "records/ClassSeal.h"
#include "records/RecordKinds.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlRecord>
#include <algorithm>

namespace reports
{

namespace
{
// A record of the row's changed after the class was sent: told before the result, in words.
void markCorrections(HoursExplanation& e, const QString& classNo, const QList<ChangeAfterSeal>& changes)
{
    // The touched record key starts with class number and lesson code, so the prefix match finds
    // the lesson's records whatever follows in the key.
    const QString key = classNo + e.lessonCode;
    for (const ChangeAfterSeal& c : changes) {
        const bool concerns = std::any_of(c.touched.cbegin(), c.touched.cend(), [&](const QStringList& t) {
            return t.value(0) == e.idno.trimmed() && t.value(2) == e.date && t.value(1).startsWith(key);
        });
        // Inserts just before the last reason, which is the result: with [a, result] and two
        // changes the list becomes [a, change 1, change 2, result]. The lower bound 0 keeps the
        // position valid for an empty list.
        if (concerns)
            e.reasons.insert(qMax(0, e.reasons.size() - 1),
                             kSealedChangeOperation + QStringLiteral("：") + ChangeLine(c));
    }
}
} // namespace

QList<HoursExplanation> ExplainHours(ReportRun& run)
{
    // Runs first because explainHours() rereads the class: the class number taken from the state
    // below then belongs to the same reading as the rows.
    const QList<HoursRow> rows = run.explainHours();
    const QString column = RecordIdentityColumn();
    QHash<QString, QString> names;
    for (const QSqlRecord& r :
         QueryRows(QStringLiteral("select ID, IDNO, NAME from Booking where INDEX_KEY = ?"
                                  " order by RID"),
                   {run.state().data.classKey})) {
        const QString person = RegistrantIdentity(column, r.value(0).toString(), r.value(1).toString());
        // Bookings come in RID order and the first one wins, so a person booked twice keeps the
        // name under the lower RID. An identity without a booking gets an empty name further down.
        if (!names.contains(person)) names.insert(person, r.value(2).toString());
    }
    const QString classNo = run.state().data.classNo;
    const QList<ChangeAfterSeal> changes = ChangesAfter(FirstSealOf(classNo));
    QList<HoursExplanation> out;
    out.reserve(rows.size());
    for (const HoursRow& r : rows) {
        out << HoursExplanation{r.idno, names.value(r.idno), r.date, r.cno4, r.subject, r.hours, r.gHours,
                                r.why};
        markCorrections(out.last(), classNo, changes);
    }
    return out;
}

QList<HoursExplanation> ExplanationsOf(const QList<HoursExplanation>& rows, const QString& idno,
                                       const QString& lessonCode)
{
    QList<HoursExplanation> out;
    for (const HoursExplanation& e : rows)
        if ((idno.isEmpty() || e.idno == idno) && (lessonCode.isEmpty() || e.lessonCode == lessonCode))
            out << e;
    return out;
}

QList<HoursExplanation> ExplanationsOfTrainee(const ReportRun& run, const QList<HoursExplanation>& rows,
                                              const QString& idno)
{
    // The name for added lessons is taken from the trainee's first row; a trainee without a row
    // gets an empty name.
    QList<HoursExplanation> out = ExplanationsOf(rows, idno, QString());
    const QString name = out.isEmpty() ? QString() : out.first().name;
    for (const Lesson& l : run.state().data.lessons) {
        const QString code = l.code();
        // Rows carry ROC dates and lessons Gregorian ones, so the lesson's date is converted
        // before comparing: 2024/03/05 becomes 1130305.
        const QString date = GregorianToRoc(l.dateStart);
        // The same code on another day counts as another lesson. The search covers the rows added
        // by this loop too, so a lesson listed twice with one date is added once.
        const bool has = std::any_of(out.cbegin(), out.cend(), [&](const HoursExplanation& e) {
            return e.lessonCode == code && e.date == date;
        });
        if (!has)
            out << HoursExplanation{
                idno,      name,    date, code,
                l.subject, l.hours, 0,    {QStringLiteral("沒有這堂課的刷卡紀錄，0 小時")}};
    }
    // ROC dates of seven digits sort correctly as text. Within a day mid(4) skips the
    // four-character course code, so 0002 at 09:00 comes before 0001 at 13:00; ties keep their
    // order.
    std::stable_sort(out.begin(), out.end(), [](const HoursExplanation& a, const HoursExplanation& b) {
        return a.date != b.date ? a.date < b.date : a.lessonCode.mid(4) < b.lessonCode.mid(4);
    });
    return out;
}

CsvTable ExplanationTable(const QString& classNo, const QList<HoursExplanation>& rows)
{
    CsvTable t;
    t.header =
        QStringList{QStringLiteral("講習編號"), QStringLiteral("身分證字號"), QStringLiteral("姓名"),
                    QStringLiteral("日期"),     QStringLiteral("課程科目"),   QStringLiteral("課程名稱"),
                    QStringLiteral("開課時數"), QStringLiteral("核定時數"),   QStringLiteral("序"),
                    QStringLiteral("說明")};
    // Three reasons give three lines numbered 1 to 3 with the hours repeated on each, so adding up
    // the hours column would count a lesson more than once. A row without reasons gives no line.
    for (const HoursExplanation& e : rows)
        for (int i = 0; i < e.reasons.size(); ++i)
            t.rows << QStringList{classNo,
                                  e.idno,
                                  e.name,
                                  e.date,
                                  e.lessonCode,
                                  e.subject,
                                  QString::number(e.lessonHours),
                                  QString::number(e.hours),
                                  QString::number(i + 1),
                                  e.reasons[i]};
    return t;
}

namespace
{
// Coordinates are millimetres within the band, so y stays 0 and the painter moves the cell to the
// band's place. The alignment numbers are Qt's flags, handed on to drawText().
ReportCell textCell(double x, double w, double h, const QString& text, double points = 9, bool left = true)
{
    ReportCell c;
    c.mm = QRectF(x, 0, w, h);
    c.text = text;
    c.family = QStringLiteral("微軟正黑體");
    c.points = points;
    c.alignment = left ? 0x81 : 0x84; // left or centre, vertically centred
    c.frames = NoSides;
    c.wrap = true;
    return c;
}
} // namespace

BandedReport ExplanationReport(const QString& title, const QList<HoursExplanation>& rows)
{
    BandedReport report;
    report.defaultFamily = QStringLiteral("微軟正黑體");
    const double w = report.printableWidth();
    report.title.height = 14;
    report.title.cells << textCell(0, w, 10, title, 14, false);
    report.footer.height = 6;
    ReportCell page = textCell(w - 40, 40, 5, QStringLiteral("Page:"), 8);
    page.alignment = 0x82; // right
    page.pageNumber = true;
    report.footer.cells << page;
    for (const HoursExplanation& e : rows) {
        ReportBand head;
        head.height = 8;
        ReportCell c = textCell(
            0, w, 8,
            e.name + QStringLiteral("  ") + MaskIdentity(e.idno, MaskPurpose::Explanation) +
                QStringLiteral("  ") + e.date + QStringLiteral("  ") + e.lessonCode + QLatin1Char(' ') +
                e.subject + QStringLiteral("  核定 %1 / %2 小時").arg(e.hours).arg(e.lessonHours),
            10);
        c.frames = TopSide;
        head.cells << c;
        report.rows << head;
        for (const QString& reason : e.reasons) {
            ReportBand line;
            // Long reasons take a second line.
            line.height = reason.size() > 70 ? 9 : 5;
            line.cells << textCell(6, w - 6, line.height, reason, 9);
            report.rows << line;
        }
    }
    return report;
}

QString ExplanationFolder(const ReportRun& run)
{
    const bool withEvidence = TextToBool(ReadIni(
        QStringLiteral("Base"), QStringLiteral("核定時數說明併入送件"), QString(), QStringLiteral("False")));
    if (withEvidence) return run.workFolder();
    return QDir::cleanPath(DataModule::imageFolder() + QStringLiteral("/核定時數說明"));
}

QString ExplanationBaseName(const ReportRun& run, const QString& subject)
{
    return run.state().data.classNo.trimmed() + QStringLiteral("_HoursExplained") +
           (subject.isEmpty() ? QString() : QLatin1Char('_') + subject);
}

QString ExplanationSubject(const HoursExplanation& e, bool byTrainee)
{
    // The colon of a lesson's time is dropped rather than replaced, so 09:00 reads 0900 in the
    // name.
    QString s = byTrainee ? e.name.trimmed() + QLatin1Char('_') + e.idno.trimmed().right(5)
                          : QString(e.lessonCode).remove(QLatin1Char(':'));
    // Replaced one for one: a trainee A/B with an identity ending in 56789 gives A_B_56789.
    for (QChar& c : s)
        if (c.category() == QChar::Other_Control || QStringLiteral("/\\:*?\"<>|. ").contains(c))
            c = QLatin1Char('_');
    return s;
}

ReportOutcome SaveExplanationCsv(const ReportRun& run, const QList<HoursExplanation>& rows,
                                 const QString& subject)
{
    ReportOutcome o;
    const QString folder = ExplanationFolder(run);
    o.file = folder + QLatin1Char('/') + ExplanationBaseName(run, subject) + QStringLiteral(".csv");
    const CsvTable t = ExplanationTable(run.state().data.classNo.trimmed(), rows);
    // writeTable() reads the path from o.file and fills in the error and the spreadsheet name, so
    // the path has to be set before. The three columns named here are passed as numeric for the
    // spreadsheet copy.
    o.ok = run.writeTable(o, t.header, t.rows,
                          {QStringLiteral("開課時數"), QStringLiteral("核定時數"), QStringLiteral("序")},
                          QStringLiteral("核定時數說明"));
    return o;
}

} // namespace reports
