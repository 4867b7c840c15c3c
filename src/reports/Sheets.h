#pragma once
#include "BandedReport.h"
#include "WorkTable.h"

// The attendance sheets of one lesson on one day: the photo sheet, the simple sheet and the
// roll-call sheet. Their data (the registrants with what they did in the lesson) and their layout
// in millimetres, without painting.
namespace reports
{

enum class SheetKind { Photo, Simple, RollCall };

// The button caption, which is also the sheet's title.
QString SheetTitle(SheetKind kind);
// Empty for the photo and simple sheets, "點名" for the roll-call sheet.
QString SheetSuffix(SheetKind kind);

// "(R1)(R2)(R3)" of the roll calls that are set, and the mask of those set ("101").
struct RollCall {
    QString text;
    QString mask = QStringLiteral("000");
};
RollCall RollCallText(const QString& r1, const QString& r2, const QString& r3);

// "HH:MM" from a time field "HHMM…"; empty for an empty field.
QString SheetTime(const QString& field);

struct HeadCounts {
    int expected = 0, present = 0, absent = 0;
    int rollCall[3] = {0, 0, 0};
};

// One registrant of the sheet, with the work-table fields of that person cut to the lengths the
// sheets keep.
struct SheetRow {
    QString name, id, mobile, jobType;
    QString iTime[3], oTime[3], pTime[3];
    QString iStat[3], oStat[3];
    QString ipic[3], opic[3], ppic[3];
    bool doubtful = false;  // a photograph of the person's records was marked "存疑"
    bool corrected = false; // a record of the person's was changed after the class was sent
};
// The name as the sheets print it, each mark on a line of its own: "王小明\n（存疑）\n（送件後更正）".
QString SheetName(const SheetRow& r);

struct SheetData {
    SheetKind kind = SheetKind::Photo;
    bool hasLessons = false;
    QString lessonCode, lessonKey;
    QString dateText; // "yyymmdd(二)"
    QString teacherId;
    QString ioMask = QStringLiteral("000000");
    // The title band.
    QString organiser, classKey, timeText, subject, hours, place, content;
    RollCall rollCall;
    HeadCounts counts;
    QList<SheetRow> rows;
    QString photoFolder; // where the photographs of the records are
    QString placeholder; // shown where there is no photograph
    QString pdfFile;
};

// Columns of people per page: by the number of "1" in the IO-type mask (6 → 1, 4 → 2, 2 → 3), and
// by the number of ":" in the roll-call text (3 → 2, 2 → 3, 1 → 4).
int ColumnsForMask(const QString& mask);
int ColumnsForRollCall(const QString& rollCallText);

// Left edge (mm) of each period group of the photo or simple sheet, and which groups show.
struct PeriodGroups {
    double left[3] = {0, 0, 0};
    bool shown[3] = {false, false, false};
    bool checkOutPhoto[3] = {false, false, false};
};
PeriodGroups PackPeriods(SheetKind kind, const QString& mask);
// Left edge (mm) of each roll-call photo column and which show.
struct RollCallColumns {
    double left[3] = {0, 0, 0};
    bool shown[3] = {false, false, false};
};
RollCallColumns PackRollCalls(const QString& mask);

// The PDF file of a sheet in the PDF folder: the lesson key without ":", "_", the date text, the
// suffix and "Pic.pdf" (photo sheet) or ".pdf".
QString SheetFileName(SheetKind kind, const QString& lessonKey, const QString& dateText);

// The registrants of the class by kind and identity, each with the work-table row of that person.
// While teachers have records, only trainees, the lesson's teacher and those teachers are listed.
QList<SheetRow> ReadSheetRows(const QString& classKey, const QString& teacherId, const WorkTables& wt);
HeadCounts CountHeads(const QString& classKey, const WorkTables& wt);

// The whole sheet as a banded layout.
BandedReport SheetLayout(const SheetData& data);

} // namespace reports
