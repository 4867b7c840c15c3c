#pragma once
#include "ApprovedHours.h"
#include "Sheets.h"
#include "WorkTable.h"
#include "common/Spreadsheet.h"
#include "schedule/LessonRules.h"

#include <utility>

// The reports of the class in hand: what the report screen knows once active, and its four
// exports (records, lessons, approved-hours detail and list), without widgets.
namespace reports
{

QString IotypeCal(const QString& ioType);
QString IOWAYCal(const QString& ioWay);

struct CsvTable {
    QStringList header;
    QList<QStringList> rows;
};
// Every record of the class number (every batch), by record number.
CsvTable RecordsExport(const QString& classNo);
// The class's lessons; for a class without lessons its class row with the rest bounds of the
// normal class periods. Nothing (no header) when neither exists.
CsvTable LessonsExport(const ClassData& data, const QString& periods);

// The outcome of one export: the file written, or the text for the user.
struct ReportOutcome {
    bool ok = false;
    QString file;
    QString spreadsheet; // its copy for a spreadsheet program (.xlsx), in the class's export folder
    QString error;
};

// The spreadsheet copy of an export, kept to be written apart from it (after the send).
struct SpreadsheetCopy {
    QString path, sheetName;
    QStringList header;
    QList<QStringList> rows;
    QList<CellKind> kinds;
};
// Writes the copy; the text for the user, empty when written.
QString WriteSpreadsheetCopy(const SpreadsheetCopy& copy);

// A sheet ready to print, or the text for the user.
struct SheetOutcome {
    bool ok = false;
    QString error;
    SheetData data;
};

class ReportRun
{
public:
    explicit ReportRun(const QString& classKey);

    // Activation: class facts, settings, the lesson windows of the class start date, folders.
    // Returns the database's message when the class cannot be read, else empty.
    QString activate();
    // Closing clears the class start date.
    void close();

    ReportState& state() { return st_; }
    const ReportState& state() const { return st_; }
    QString caption() const;
    QString subjectLabel() const;
    QString dateLabel() const;
    QString workFolder() const { return workFolder_; }
    QString photoFolder() const { return photoFolder_; }
    QString pdfFolder() const { return pdfFolder_; }
    // Where the copies for a spreadsheet program go (DataModule::exportFolder).
    QString exportFolder() const { return exportFolder_; }

    // "講習期間所有刷卡記錄": the class number followed by ".csv".
    ReportOutcome exportRecords();
    // "講習期間所有課程記錄": the class number followed by "_Course.csv" (no file when the class
    // has neither lessons nor a class row).
    ReportOutcome exportLessons();
    // "學員各課程核定時數明細" and "學員講習核定時數清單": the whole computation, then the
    // button's output. Runs on one database never overlap.
    ReportOutcome hoursDetail(const Progress& progress = {});
    ReportOutcome hoursList(const Progress& progress = {});
    // Both outputs of one computation, the detail first.
    QPair<ReportOutcome, ReportOutcome> hoursBoth(const Progress& progress = {});

    // The sheet's lesson is chosen with the lesson picker when the class has lessons.
    bool hasLessons() const { return !st_.data.lessons.isEmpty(); }
    // The sheet of a lesson (the pick; ignored for a class without lessons) on its day: the
    // windows of the lesson, the records collected into the work tables, the head counts and the
    // registrants, with the title facts and the PDF file name. A run ends with the database's
    // message, or for the roll-call sheet of a class without lessons with its own message.
    SheetOutcome BuildSheetData(SheetKind kind, const LessonPick& pick, const Progress& progress = {});
    // The PDF file of the last sheet built.
    QString sheetPdfFile() const { return sheetPdfFile_; }

    // The class's hours as the detail computes them, each row with its reasons in words; nothing
    // is written. Throws DbError.
    QList<HoursRow> explainHours();

    // Lessons of the last run past the eighth of a day whose approved hour has no mark column.
    int unmarkedLessons() const { return unmarkedLessons_; }

    // The CSV of the outcome's file (its folder made) and its spreadsheet copy in the export
    // folder, `numberColumns` as numbers, the sheet named `sheetName` (the file's name when empty).
    // False with the outcome's error when either cannot be written. After keepCopiesForLater the
    // copies are only kept (takeCopies hands them over), for the send to write after its upload.
    bool writeTable(ReportOutcome& o, const QStringList& header, const QList<QStringList>& rows,
                    const QStringList& numberColumns, const QString& sheetName = QString()) const;
    void keepCopiesForLater() { copiesLater_ = true; }
    QList<SpreadsheetCopy> takeCopies() { return std::exchange(copies_, {}); }

private:
    QPair<ReportOutcome, ReportOutcome> runHours(bool detail, bool list, const Progress& progress);
    bool ensureWorkFolder(ReportOutcome& o) const;
    // The class facts and lessons, with the class facts' reading of SignType. Throws DbError.
    void readClass();

    QString classKey_;
    ReportState st_;
    QString classStart_;
    QString workFolder_, photoFolder_, pdfFolder_, exportFolder_;
    QList<HoursRow> hoursRows_;
    QString sheetPdfFile_;
    int unmarkedLessons_ = 0;
    bool copiesLater_ = false;
    mutable QList<SpreadsheetCopy> copies_;
};

// What the evidence submission needs: activates the reports of the class and writes the records
// export, the lessons export, the hours detail and the hours list, in this order (`step` receives
// the progress text of each). Stops at the first failure and returns its text; empty when every
// file was written. With `copies` the spreadsheet copies are not written but handed over there.
QString ProduceEvidenceReports(const QString& classKey, const Progress& progress = {},
                               QStringList* files = nullptr,
                               const std::function<void(const QString&)>& step = {},
                               QList<SpreadsheetCopy>* copies = nullptr);

} // namespace reports
