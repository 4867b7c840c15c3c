/*
 * Runs the reports of one class: it reads the class, computes hours or a sheet, and writes CSV
 * files with spreadsheet copies. activate() must succeed first, since it fills st_ and the folders
 * that the outputs use. The computing methods reread the class into st_, and those that store work
 * tables do so under one lock named reports. Failures travel as text in the outcomes;
 * explainHours() instead lets a DbError pass to its caller. ProduceEvidenceReports() chains the
 * exports and stops at the first failure.
 */
#include "ReportRun.h"

#include "common/AppState.h"
#include "common/DateText.h"
#include "common/Files.h"
#include "common/IniFile.h"
#include "common/Spreadsheet.h"
#include "common/Sql.h"
#include "data/DataModule.h"
#include "records/ClassSeal.h"
#include "records/PhotoReview.h"
#include "records/RecordKinds.h"
#include "schedule/TimeWindows.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>

namespace reports
{
namespace
{
const QString kComma = QStringLiteral(",");

QString writeFailure(const QString& path)
{
    return QStringLiteral("無法寫入檔案：") + path;
}
} // namespace

QString WriteSpreadsheetCopy(const SpreadsheetCopy& c)
{
    if (!ForceFolder(QFileInfo(c.path).path()) ||
        !WriteSpreadsheet(c.path, c.sheetName, c.header, c.rows, c.kinds))
        return writeFailure(c.path);
    return {};
}

QString IotypeCal(const QString& ioType)
{
    // A and D are worded here; the other codes go to the shared names.
    if (ioType == QLatin1String("A")) return QStringLiteral("上班");
    if (ioType == QLatin1String("D")) return QStringLiteral("下班");
    return IoTypeName(ioType);
}

QString IOWAYCal(const QString& ioWay)
{
    return IoWayName(ioWay);
}

CsvTable RecordsExport(const QString& classNo)
{
    CsvTable t;
    t.header =
        QStringList{QStringLiteral("DOOR"),      QStringLiteral("IDNO"),      QStringLiteral("IODATE"),
                    QStringLiteral("IOTYPE"),    QStringLiteral("IotypeCal"), QStringLiteral("IODateCal"),
                    QStringLiteral("INDEX_KEY"), QStringLiteral("IOTIME"),    QStringLiteral("IOWAYCal"),
                    QStringLiteral("IOWay"),     QStringLiteral("RID"),       QStringLiteral("NET"),
                    QStringLiteral("Web"),       QStringLiteral("SEATS"),     QStringLiteral("RID2"),
                    QStringLiteral("NTP")};
    // The two bounds form a half-open range that selects the records whose key begins with the
    // class number, so those of its lessons are included.
    const QVariantList range = PrefixRange(classNo);
    ForEachRow(
        QStringLiteral("select DOOR, IDNO, IODATE, IOTYPE, INDEX_KEY, IOTIME, IOWay, RID, NET, Web, SEATS,"
                       " RID2, NTP from PSIO where INDEX_KEY >= ? and INDEX_KEY < ? order by RID"),
        Con1(), {range[0], range[1]}, [&t](const QSqlQuery& q) {
            auto v = [&q](int i) { return q.value(i).toString(); };
            // Thirteen columns are read and sixteen written: the worded IOTYPE and IOWay are added
            // and IODateCal stays empty. The indices follow the select list, so a column inserted
            // there shifts the ones after it here.
            t.rows << QStringList{
                v(0), v(1), v(2), v(3), IotypeCal(v(3)), QString(), v(4), v(5), IOWAYCal(v(6)),
                v(6), v(7), v(8), v(9), v(10),           v(11),     v(12)};
        });
    return t;
}

CsvTable LessonsExport(const ClassData& data, const QString& periods)
{
    CsvTable t;
    const QStringList header{
        QStringLiteral("選必修"),   QStringLiteral("課程代碼"), QStringLiteral("上課日期"),
        QStringLiteral("上課時間"), QStringLiteral("下課時間"), QStringLiteral("核定時數"),
        QStringLiteral("午休起時"), QStringLiteral("午休迄時"), QStringLiteral("晚休起時"),
        QStringLiteral("晚休迄時"), QStringLiteral("課程名稱"), QStringLiteral("點名1"),
        QStringLiteral("點名2"),    QStringLiteral("點名3"),    QStringLiteral("課程備註")};
    // With lessons there is one row per lesson. Without them the class's own row stands in, and
    // without that the table goes back with no header, which exportLessons() takes as nothing to
    // write.
    if (!data.lessons.isEmpty()) {
        t.header = header;
        for (const Lesson& l : data.lessons)
            t.rows << QStringList{
                l.cno2,   l.cno4,   l.dateStart, l.timeStart, l.timeEnd, QString::number(l.hours),
                l.noonRS, l.noonRE, l.nightRS,   l.nightRE,   l.subject, l.R1,
                l.R2,     l.R3,     l.content};
        return t;
    }
    const ClassFacts& c = data.facts;
    if (!c.found) return t;
    t.header = header;
    // Cuts the setting into groups of four digits counted from 1: slot(2) skips four characters,
    // so 080012001300 gives 1200. Slots 2 and 3 fill the noon break, 4 and 5 the evening break.
    const auto slot = [&periods](int k) { return ToColonTime(periods.mid((k - 1) * 4, 4)); };
    t.rows << QStringList{c.cno2,     c.cno4,    c.dateStart, c.timeStart, c.timeEnd,
                          c.totHours, slot(2),   slot(3),     slot(4),     slot(5),
                          c.course,   c.echelon, c.echelon,   c.echelon,   c.content};
    return t;
}

ReportRun::ReportRun(const QString& classKey) : classKey_(classKey) {}

QString ReportRun::activate()
{
    try {
        // Starts from a fresh state, so nothing of an earlier activation survives in it. The order
        // below matters: the class gives the start date, the date sets the current day, and the
        // lesson windows are worked out after that.
        st_ = ReportState{};
        st_.settings = ReadReportSettings();
        readClass();
        classStart_ = st_.data.facts.dateStart;
        SetCurrentDate(st_, GregorianToRoc(classStart_));
        LessonWindows(st_);
    } catch (const DbError& e) {
        return e.text();
    }
    // The work folder of the class holds the exports, the sheets and (by class number) the photos.
    const QString base = DataModule::imageFolder();
    const QString classNo = st_.data.classNo.trimmed();
    // The class number names the work folder: a number that would leave the image folder is refused.
    if (!IsPlainClassNumber(classNo)) return ClassNumberMessage(classNo);
    workFolder_ = PathInside(base, {classNo});
    photoFolder_ = workFolder_ + QStringLiteral("/PIC");
    pdfFolder_ = workFolder_ + QStringLiteral("/PDF");
    exportFolder_ = DataModule::exportFolder(classNo);
    const QString rule = ReadIni(QStringLiteral("Base"), QStringLiteral("影像子目錄分類依據"), QString(),
                                 QStringLiteral("年月"));
    // The photo and PDF folders of the class are made in advance just under this rule; their paths
    // are set either way.
    if (rule == QStringLiteral("課程編號")) {
        ForceFolder(photoFolder_);
        ForceFolder(pdfFolder_);
    }
    return {};
}

// Replaces st_.data alone and leaves the current date and lesson code in st_ as they were, so a
// method that needs another day has to set it afterwards.
void ReportRun::readClass()
{
    st_.data = ReadClassData(classKey_);
    // A class that leaves every kind open is stored as "000000".
    if (st_.data.facts.signType == QLatin1String("000000"))
        st_.data.facts.signType = QStringLiteral("111111");
}

void ReportRun::close()
{
    // Clears the start date alone; class data and folder paths stay until the next activate().
    classStart_.clear();
}

QString ReportRun::caption() const
{
    return QStringLiteral("送署查核資料 版本：") + appState().EditionKind + appState().VersionText;
}

QString ReportRun::subjectLabel() const
{
    return QStringLiteral("科目：") + st_.data.facts.course;
}

QString ReportRun::dateLabel() const
{
    const ClassFacts& c = st_.data.facts;
    if (c.dateStart == c.dateEnd || c.dateEnd.isEmpty()) return QStringLiteral("日期：") + c.dateStart;
    return QStringLiteral("日期：") + c.dateStart + QStringLiteral("～") + c.dateEnd;
}

// Takes the target path from o.file and fills in o.spreadsheet and o.error, but leaves o.ok to the
// caller. The CSV is written first, so a failure with the spreadsheet returns false while the CSV
// stays in place.
bool ReportRun::writeTable(ReportOutcome& o, const QStringList& header, const QList<QStringList>& rows,
                           const QStringList& numberColumns, const QString& sheetName) const
{
    if (!ForceFolder(QFileInfo(o.file).path()) || !WriteCsvFile(o.file, header, rows, kComma)) {
        o.error = writeFailure(o.file);
        return false;
    }
    // The copy keeps the CSV's base name but lies in the export folder. Without an export folder
    // it has no name and the call fails.
    o.spreadsheet = exportFolder_.isEmpty()
                        ? QString()
                        : SpreadsheetNameOf(exportFolder_ + QLatin1Char('/') + QFileInfo(o.file).fileName());
    if (o.spreadsheet.isEmpty()) {
        o.error = writeFailure(exportFolder_);
        return false;
    }
    SpreadsheetCopy copy{o.spreadsheet,
                         sheetName.isEmpty() ? QFileInfo(o.file).completeBaseName() : sheetName, header, rows,
                         NumberColumns(header, numberColumns)};
    // True here means the copy is queued, not written: whoever takes the queue has to run
    // WriteSpreadsheetCopy() and handle its error.
    if (copiesLater_) {
        copies_ << copy;
        return true;
    }
    o.error = WriteSpreadsheetCopy(copy);
    return o.error.isEmpty();
}

bool ReportRun::ensureWorkFolder(ReportOutcome& o) const
{
    if (ForceFolder(workFolder_)) return true;
    o.error = QStringLiteral("無法建立資料夾：") + workFolder_;
    return false;
}

ReportOutcome ReportRun::exportRecords()
{
    ReportOutcome o;
    if (!ensureWorkFolder(o)) return o;
    try {
        const CsvTable t = RecordsExport(st_.data.classNo);
        o.file = workFolder_ + QLatin1Char('/') + st_.data.classNo.trimmed() + QStringLiteral(".csv");
        if (!writeTable(o, t.header, t.rows, {QStringLiteral("RID"), QStringLiteral("RID2")})) return o;
    } catch (const DbError& e) {
        o.error = e.text();
        return o;
    }
    o.ok = true;
    return o;
}

ReportOutcome ReportRun::exportLessons()
{
    ReportOutcome o;
    if (!ensureWorkFolder(o)) return o;
    try {
        // A missing setting falls back to the default periods of HoursSettings. They matter just
        // for a class without lessons.
        const QString periods = ReadIni(QStringLiteral("Base"), QStringLiteral("班別時間設定"), QString(),
                                        HoursSettings{}.periods);
        const CsvTable t = LessonsExport(st_.data, periods);
        // Set before the early return, so a class with nothing to export counts as a success with
        // an empty file name, which ProduceEvidenceReports() leaves out of its list.
        o.ok = true;
        if (t.header.isEmpty()) return o; // neither lessons nor a class row: nothing is written
        o.file = workFolder_ + QLatin1Char('/') + st_.data.classNo.trimmed() + QStringLiteral("_Course.csv");
        o.ok = writeTable(o, t.header, t.rows, {QStringLiteral("核定時數")});
    } catch (const DbError& e) {
        o.ok = false;
        o.error = e.text();
    }
    return o;
}

ReportOutcome ReportRun::hoursDetail(const Progress& progress)
{
    // With list false the registrant totals are neither written nor returned.
    return runHours(true, false, progress).first;
}

ReportOutcome ReportRun::hoursList(const Progress& progress)
{
    return runHours(false, true, progress).second;
}

QPair<ReportOutcome, ReportOutcome> ReportRun::hoursBoth(const Progress& progress)
{
    return runHours(true, true, progress);
}

QPair<ReportOutcome, ReportOutcome> ReportRun::runHours(bool detail, bool list, const Progress& progress)
{
    ReportOutcome d;
    ReportOutcome l;
    // Both outcomes fail together because they rest on one computation: a list that can't be
    // written also marks the detail as failed, even if its file is already on disk.
    const auto fail = [&](const QString& error) {
        d.ok = l.ok = false;
        d.error = l.error = error;
        return qMakePair(d, l);
    };
    if (ReportOutcome o; !ensureWorkFolder(o)) return fail(o.error);
    const QString classNo = st_.data.classNo.trimmed();
    d.file = workFolder_ + QLatin1Char('/') + classNo + QStringLiteral("_HoursPerCourse.csv");
    l.file = workFolder_ + QLatin1Char('/') + classNo + QStringLiteral("_PermitHours.csv");
    try {
        // The work tables are shared by every station of the database: one run at a time.
        RunLock lock(Con1(), QStringLiteral("reports"));
        const HoursSettings hs = ReadHoursSettings();
        readClass(); // every press computes from the class as it stands
        const QList<Record> records = ReadHoursRecords(st_.data);
        const WorkTables wt = CollectHours(st_, records, JobTypesOfClass(classKey_), progress);
        // Kept in the run before anything is stored, so hoursRows_ holds the new figures even when
        // the database write below fails.
        hoursRows_ = ComputeLessonHours(st_, wt, hs);
        unmarkedLessons_ = wt.unmarkedLessons;
        QList<PermitRow> permits;
        // Work tables, hours and totals are committed as one unit, so they belong to one
        // computation. The commit comes before the files: a file that can't be written leaves the
        // new figures in the database.
        WriteUnit unit(Con1(), QStringLiteral("reports"));
        WriteWorkTables(Con1(), wt);
        WriteHoursTable(Con1(), hoursRows_);
        if (list) permits = WriteRegistrantTotals(Con1(), classKey_, hoursRows_);
        unit.commit();
        const QStringList hours{QStringLiteral("開課時數"), QStringLiteral("時數"), QStringLiteral("選修")};
        if (detail && !writeTable(d, DetailHeader(), DetailRows(hoursRows_), hours)) return fail(d.error);
        // Also set when the detail wasn't asked for, as l.ok is for the list, so a caller should
        // read just the half it requested.
        d.ok = true;
        if (list && !writeTable(l, PermitHeader(), PermitRows(permits), hours)) return fail(l.error);
        l.ok = true;
    } catch (const DbError& e) {
        return fail(e.text());
    }
    return qMakePair(d, l);
}

QList<HoursRow> ReportRun::explainHours()
{
    const HoursSettings hs = ReadHoursSettings();
    readClass();
    // The explain flag goes on a copy, so later runs from st_ are not explaining ones. The same
    // two functions as in runHours() do the work, but here nothing is stored afterwards and no
    // lock is taken.
    ReportState st = st_;
    st.explain = true;
    const WorkTables wt = CollectHours(st, ReadHoursRecords(st.data), JobTypesOfClass(classKey_));
    return ComputeLessonHours(st, wt, hs);
}

namespace
{
// The words of a sheet: the organiser, the place, and the lesson's (or the class's) time,
// subject, hours, content and roll calls.
void describeSheet(const ReportState& st, SheetData& d)
{
    const ClassFacts& c = st.data.facts;
    d.organiser = ReadIni(QStringLiteral("Base"), QStringLiteral("Company Name"));
    d.place = c.place;
    if (d.hasLessons) {
        // Stays a default Lesson when none matches both date and code; the sheet's texts then come
        // from that.
        Lesson lesson;
        for (const Lesson& l : st.data.lessons)
            if (l.dateStart == st.gregorianDate && l.code() == d.lessonCode) {
                lesson = l;
                break;
            }
        d.timeText = lesson.timeStart + QLatin1Char('-') + lesson.timeEnd;
        d.subject = lesson.subject;
        d.hours = QString::number(lesson.hours);
        d.content = lesson.content;
        d.rollCall = RollCallText(lesson.R1, lesson.R2, lesson.R3);
    } else {
        // Cut to five characters, so 09:00:00 prints as 09:00.
        d.timeText = c.timeStart.left(5) + QLatin1Char('-') + c.timeEnd.left(5);
        d.subject = c.course;
        d.hours = c.totHours;
        d.content = c.content;
    }
}
} // namespace

SheetOutcome ReportRun::BuildSheetData(SheetKind kind, const LessonPick& pick, const Progress& progress)
{
    SheetOutcome o;
    SheetData& d = o.data;
    d.kind = kind;
    d.classKey = classKey_;
    try {
        // Held through collecting, storing and reading the sheet rows, so another run under the
        // same lock can't replace the work tables in between.
        RunLock lock(Con1(), QStringLiteral("reports"));
        readClass();
        const ClassData& cd = st_.data;
        d.hasLessons = !cd.lessons.isEmpty();
        d.lessonKey = cd.classNo;
        QString rocDate = GregorianToRoc(cd.facts.dateStart);
        if (d.hasLessons) {
            // Without a choice the outcome goes back early, with no error text set.
            if (!pick.chosen) return o;
            d.lessonCode = pick.lessonCode;
            d.lessonKey = pick.lessonKey;
            d.dateText = pick.sheetDateText;
            // The text begins with the ROC date in seven digits, so 1130305 followed by a weekday
            // in brackets gives 1130305.
            rocDate = d.dateText.left(7);
            const QVariantList range = PrefixRange(cd.classNo);
            // mid() takes the four characters behind the class number as the course code: key
            // AB120001 of class AB12 gives 0001. The length of the class number as stored decides
            // where the code starts.
            d.teacherId = QueryScalar(QStringLiteral("select teacherID from Course where INDEX_KEY >= ? and"
                                                     " INDEX_KEY < ? and CNo4 = ? order by RID"),
                                      {range[0], range[1], d.lessonKey.mid(cd.classNo.size(), 4)})
                              .toString()
                              .trimmed();
        } else {
            const QDate day = QDate::fromString(cd.facts.dateStart, QStringLiteral("yyyy/MM/dd"));
            d.dateText =
                rocDate + QLatin1Char('(') + WeekdayName(DayOfWeekSundayFirst(day)) + QLatin1Char(')');
        }
        // The windows of the chosen lesson on its own day, for a class of one day as for several.
        SetCurrentDate(st_, rocDate);
        // Date and lesson code must both be in st_ before LessonWindows() and the collecting
        // below, which work from the state rather than from d.
        st_.lessonCode = d.lessonCode;
        LessonWindows(st_);
        d.ioMask = get_IOtypeTimeString(classKey_, st_.gregorianDate, d.lessonCode).DayIOtype;
        const WorkTables wt = CollectSheet(st_, ReadSheetRecords(st_), JobTypesOfClass(classKey_), progress);
        WriteUnit unit(Con1(), QStringLiteral("reports"));
        WriteWorkTables(Con1(), wt);
        unit.commit();
        d.counts = CountHeads(classKey_, wt);
        d.rows = ReadSheetRows(classKey_, d.teacherId, wt);
        // The photographs marked "存疑" on the review wall are marked on the sheet too, and so are
        // the records changed after the class was sent.
        const QString prefix = SheetRecordPrefix(st_);
        // Both sets are fetched once for the day and looked up per row. The lookup is exact, so
        // the row's identity is trimmed first.
        const QSet<QString> doubtful = DoubtfulIdentities(prefix, st_.rocDate);
        const QSet<QString> corrected = CorrectedIdentities(prefix, st_.rocDate);
        for (SheetRow& r : d.rows) {
            r.doubtful = doubtful.contains(r.id.trimmed());
            r.corrected = corrected.contains(r.id.trimmed());
        }
    } catch (const DbError& e) {
        o.error = e.text();
        return o;
    }
    // A roll call sheet needs lessons. The test comes after the database block, so the work tables
    // have been renewed even when it refuses.
    if (kind == SheetKind::RollCall && !d.hasLessons) {
        o.error = QStringLiteral("點名作業 需有設定課程明細");
        return o;
    }
    describeSheet(st_, d);
    // The photographs are where the station put them: the class's folder, or the folder of the
    // month under the month rule.
    const QString rule = ReadIni(QStringLiteral("Base"), QStringLiteral("影像子目錄分類依據"), QString(),
                                 QStringLiteral("年月"));
    // Under the month rule the folder is the first five digits of the ROC date: 1130305 gives
    // 11303, year 113 and month 03.
    d.photoFolder = rule == QStringLiteral("年月")
                        ? QDir::cleanPath(DataModule::imageFolder() + QLatin1Char('/') + st_.rocDate.left(5))
                        : photoFolder_;
    // Joined without a slash, so ProgramFolder has to end in one.
    d.placeholder = appState().ProgramFolder + QStringLiteral("NoSign.jpg");
    // The lesson key comes from data: a sheet name that would leave the PDF folder is refused.
    d.pdfFile = PathInside(pdfFolder_, {SheetFileName(kind, d.lessonKey, d.dateText)});
    if (d.pdfFile.isEmpty()) {
        o.error =
            QStringLiteral("課程編號「") + d.lessonKey + QStringLiteral("」不能作為檔案名稱，未產出簽到單");
        return o;
    }
    // Remembered once the sheet has passed the checks; after a refusal the path of the previous
    // sheet stays.
    sheetPdfFile_ = d.pdfFile;
    o.ok = true;
    return o;
}

QString ProduceEvidenceReports(const QString& classKey, const Progress& progress, QStringList* files,
                               const std::function<void(const QString&)>& step,
                               QList<SpreadsheetCopy>* copies)
{
    ReportRun run(classKey);
    if (const QString error = run.activate(); !error.isEmpty()) return error;
    if (copies) run.keepCopiesForLater();
    // The two hours outputs come from one computation, so that the detail and the list always
    // agree (a record arriving between two runs would be in one and not in the other).
    QPair<ReportOutcome, ReportOutcome> hours;
    // The order is binding: the third step computes both hours outputs and the fourth just returns
    // the second half, which is empty until then. The texts below run parallel to this array, and
    // the loop counts on four entries in both.
    const std::function<ReportOutcome()> steps[] = {[&run] { return run.exportRecords(); },
                                                    [&run] { return run.exportLessons(); },
                                                    [&] {
                                                        hours = run.hoursBoth(progress);
                                                        return hours.first;
                                                    },
                                                    [&] { return hours.second; }};
    const QString texts[] = {QStringLiteral("產出簽到退紀錄"), QStringLiteral("產出課程明細紀錄"),
                             QStringLiteral("產出各課程核可時數"), QStringLiteral("產出各學員核可時數")};
    for (int i = 0; i < 4; ++i) {
        if (step) step(texts[i]);
        const ReportOutcome o = steps[i]();
        // Stops at the first failure; files already added to the caller's list stay there.
        if (!o.ok) return o.error;
        if (files && !o.file.isEmpty()) *files << o.file;
    }
    // Handed over after the last step has succeeded; on an earlier failure the caller's list is
    // left untouched.
    if (copies) *copies = run.takeCopies();
    return {};
}

} // namespace reports
