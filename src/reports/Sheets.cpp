/*
 * Turns the attendance of one lesson into a printable sheet. ReadSheetRows joins the class's
 * registrants to the collected work tables and CountHeads derives the head counts; SheetLayout
 * then takes the filled SheetData and returns a BandedReport. Its title band is common to the
 * three kinds, while the column header and one band per person come from the function for the
 * kind. Masks of '1' and '0' characters decide which groups are shown, and the header and the rows
 * take their positions from the same packing result, so they stay in line.
 */
#include "Sheets.h"

#include "common/Sql.h"
#include "records/RecordKinds.h"

#include <QSqlQuery>

namespace reports
{
namespace
{
const QString kTeacher = QStringLiteral("講師");
const QString kTrainee = QStringLiteral("學員");
const QString kArial = QStringLiteral("Arial");
// The values are those of Qt's alignment flags, joined by or.
constexpr int kAlignLeft = 0x0001 | 0x0080;   // left, vertically centred
constexpr int kAlignRight = 0x0002 | 0x0080;  // right, vertically centred
constexpr int kAlignBottom = 0x0004 | 0x0040; // centred horizontally, at the bottom
// The last title row starts at 32 and is 6 high, which fills the 38 exactly; another row needs a
// higher band.
constexpr double kTitleBand = 38;
constexpr double kFooterBand = 6;

// Left and top count in millimetres from the corner of the cell's own band, so each row starts
// again at 0. Alignment and frames keep the defaults of ReportCell until the caller changes them.
ReportCell cell(double left, double top, double width, double height, const QString& text = QString(),
                double points = 10)
{
    ReportCell c;
    c.mm = QRectF(left, top, width, height);
    c.text = text;
    c.points = points;
    return c;
}

ReportCell arial(ReportCell c)
{
    c.family = kArial;
    return c;
}

ReportCell picture(double left, double width, double height, const QStringList& files)
{
    ReportCell c = cell(left, 0, width, height);
    c.pictures = files;
    return c;
}

QString kept(const QString& s, int length)
{
    return s.left(length);
}

// The placeholder first; the photograph when the time of its record is there.
QStringList photoCell(const SheetData& d, const QString& time, const QString& file)
{
    QStringList files{d.placeholder};
    // Both the time and the file name must be there: a file name without a time leaves the
    // placeholder alone. The path is put together without looking whether the file exists.
    if (!time.trimmed().isEmpty() && !file.trimmed().isEmpty())
        files << d.photoFolder + QLatin1Char('/') + file.trimmed();
    return files;
}

// Each row of the grid is 196 mm wide: 30+103+20+43 for the organiser and the place,
// 30+20+106+4×10 for the lesson, 30+166 for the remarks. A changed width has to be made up in the
// same row, and the left edges after it moved.
void titleBand(const SheetData& d, ReportBand& band)
{
    const bool rollCall = d.kind == SheetKind::RollCall;
    band.height = kTitleBand;
    ReportCell title = cell(31, 0, 129, 7, SheetTitle(d.kind), 18);
    title.frames = NoSides;
    title.letterSpacing = d.kind == SheetKind::Photo ? 8 : 10;
    band.cells << title;
    band.cells << cell(0, 8, 30, 6, QStringLiteral("主辦單位")) << cell(30, 8, 103, 6, d.organiser)
               << cell(133, 8, 20, 6, QStringLiteral("講習編號")) << cell(153, 8, 43, 6, d.classKey);
    band.cells << cell(0, 14, 30, 6, QStringLiteral("日期")) << cell(30, 14, 20, 6, QStringLiteral("時間"))
               << cell(50, 14, 106, 6, QStringLiteral("課程名稱"));
    // Heads and figures are read by the same index from 0 to 3, so both lists need four entries in
    // the same order for either kind.
    const QStringList heads = rollCall ? QStringList{QStringLiteral("應到"), QStringLiteral("早點"),
                                                     QStringLiteral("午點"), QStringLiteral("晚點")}
                                       : QStringList{QStringLiteral("時數"), QStringLiteral("應到"),
                                                     QStringLiteral("實到"), QStringLiteral("缺席")};
    for (int i = 0; i < 4; ++i)
        band.cells << cell(156 + 10 * i, 14, 10, 6, heads[i]);
    band.cells << cell(0, 20, 30, 6, d.dateText) << cell(30, 20, 20, 6, d.timeText, 8)
               << cell(50, 20, 106, 6, d.subject, rollCall ? 10 : 8);
    QStringList figures;
    if (rollCall) {
        figures << QString::number(d.counts.expected);
        for (int k = 0; k < 3; ++k)
            figures << (d.rollCall.mask.mid(k, 1) == QLatin1String("1")
                            ? QString::number(d.counts.rollCall[k])
                            : QString());
    } else {
        figures << d.hours << QString::number(d.counts.expected) << QString::number(d.counts.present)
                << QString::number(d.counts.absent);
    }
    for (int i = 0; i < 4; ++i)
        band.cells << cell(156 + 10 * i, 20, 10, 6, figures[i]);
    band.cells << cell(0, 26, 30, 6, QStringLiteral("上課地點")) << cell(30, 26, 103, 6, d.place)
               << cell(133, 26, 20, 6, QStringLiteral("點名時間")) << cell(153, 26, 43, 6, d.rollCall.text);
    ReportCell content = cell(30, 32, 166, 6, d.content);
    content.alignment = kAlignLeft;
    band.cells << cell(0, 32, 30, 6, QStringLiteral("課程備註")) << content;
}

// The sheets' small text, which no mark goes below (the column headers' 6 points and more).
constexpr double kSmallPoints = 6.5;

// Decides the small text, the split of the person box and the taller simple row; these must agree,
// or a marked name would not fit its cell.
bool marked(const SheetRow& r)
{
    return r.doubtful || r.corrected;
}

// The name's cell: the name, and each mark on a line of its own below it in the sheets' small
// text.
ReportCell nameCell(const SheetRow& r, double x, double y, double w, double h)
{
    ReportCell c = cell(x, y, w, h, SheetName(r), 8);
    if (marked(r)) {
        c.points = kSmallPoints;
        c.wrap = true;
    }
    return c;
}

// Name, masked identity and phone, one above the other, framed thick as one box.
void personCells(const SheetRow& r, QList<ReportCell>& cells)
{
    // A marked name takes two lines: the identity and the phone give it room, in the small text.
    const bool two = marked(r);
    // The three heights fill the 12 mm row either way: 4+4+4 for a plain name, 6+3+3 for a marked
    // one. The top of each cell is the sum of the heights above it.
    ReportCell name = nameCell(r, 0, 0, 18, two ? 6 : 4);
    name.alignment = kAlignLeft;
    name.frames = name.thickFrames = LeftSide | RightSide | TopSide;
    ReportCell id = arial(cell(0, two ? 6 : 4, 18, two ? 3 : 4,
                               MaskIdentity(r.id, MaskPurpose::Sheet, r.jobType), two ? kSmallPoints : 8));
    id.frames = id.thickFrames = LeftSide | RightSide;
    ReportCell mobile = arial(cell(0, two ? 9 : 8, 18, two ? 3 : 4, r.mobile, two ? kSmallPoints : 8));
    mobile.wrap = true;
    mobile.frames = mobile.thickFrames = LeftSide | RightSide | BottomSide;
    cells << name << id << mobile;
}

// The check-out mark of a period: the early-leave mark, or "未退" for a check-in without a
// check-out where the lesson asks for one (counted present, as the head counts count it, and
// 0 hours: the sheet says why).
QString checkOutMark(const SheetRow& r, int p, const QString& ioMask)
{
    // A mark already recorded wins over the one worked out below.
    const QString mark = r.oStat[p].trimmed();
    if (!mark.isEmpty()) return mark;
    // Period p has its check-in at position 2p of the mask and its check-out at 2p+1. With
    // "110000", period 0 looks at position 1 and gets "未退" when there is a check-in time and no
    // check-out; period 1 looks at position 3, finds '0' and stays blank. The size test keeps a
    // short mask from being read past its end.
    const bool asked = ioMask.size() > p * 2 + 1 && ioMask[p * 2 + 1] == QLatin1Char('1');
    return asked && !r.iTime[p].trimmed().isEmpty() && r.oTime[p].trimmed().isEmpty() ? QStringLiteral("未退")
                                                                                      : QString();
}

// A period's group is 40 mm wide: 16 for the check-in picture, 8 for times and marks, 16 for the
// check-out picture. Without a check-out picture its 16 mm stay empty, since PackPeriods steps by
// 40 regardless.
void photoSheet(const SheetData& d, BandedReport& report)
{
    const PeriodGroups g = PackPeriods(SheetKind::Photo, d.ioMask);
    report.columnHeader.cells << cell(0, 0, 18, 5, QStringLiteral("姓名身分證電話"), 7);
    for (int p = 0; p < 3; ++p) {
        if (!g.shown[p]) continue;
        const double x = g.left[p];
        report.columnHeader.cells << cell(x, 0, 16, 5, QStringLiteral("簽到影像"))
                                  << cell(x + 16, 0, 8, 5, QStringLiteral("簽到退"), 6);
        if (g.checkOutPhoto[p])
            report.columnHeader.cells << cell(x + 24, 0, 16, 5, QStringLiteral("簽退影像"));
    }
    for (const SheetRow& r : d.rows) {
        ReportBand band;
        band.height = 12;
        personCells(r, band.cells);
        for (int p = 0; p < 3; ++p) {
            if (!g.shown[p]) continue;
            const double x = g.left[p];
            band.cells << picture(x, 16, 12, photoCell(d, r.iTime[p], r.ipic[p]));
            // The narrow column stacks four cells of 3 mm, at 0, 3, 6 and 9: late mark, check-in
            // time, check-out time, check-out mark. Together they fill the 12 mm of the pictures
            // beside them.
            ReportCell late = cell(x + 16, 0, 8, 3, r.iStat[p].trimmed(), 7);
            late.alignment = kAlignBottom;
            ReportCell early = cell(x + 16, 9, 8, 3, checkOutMark(r, p, d.ioMask), 7);
            early.frames = LeftSide | RightSide | BottomSide;
            band.cells << late << arial(cell(x + 16, 3, 8, 3, SheetTime(r.iTime[p]), 7))
                       << arial(cell(x + 16, 6, 8, 3, SheetTime(r.oTime[p]), 7)) << early;
            if (g.checkOutPhoto[p])
                band.cells << picture(x + 24, 16, 12, photoCell(d, r.oTime[p], r.opic[p]));
        }
        report.rows << band;
    }
    report.columns = ColumnsForMask(d.ioMask);
}

// A period's group is 32 mm wide. Each 16 mm heading covers two cells of 8: the late mark and
// check-in time under the first, the check-out time and its mark under the second.
void simpleSheet(const SheetData& d, BandedReport& report)
{
    const PeriodGroups g = PackPeriods(SheetKind::Simple, d.ioMask);
    report.columnHeader.cells << cell(0, 0, 18, 5, QStringLiteral("身分證"))
                              << cell(18, 0, 15, 5, QStringLiteral("姓名"));
    for (int p = 0; p < 3; ++p)
        if (g.shown[p])
            report.columnHeader.cells << cell(g.left[p], 0, 16, 5, QStringLiteral("簽到"))
                                      << cell(g.left[p] + 16, 0, 16, 5, QStringLiteral("簽退"));
    for (const SheetRow& r : d.rows) {
        ReportBand band;
        band.height = 5;
        band.cells << cell(0, 0, 18, 5, MaskIdentity(r.id, MaskPurpose::Sheet, r.jobType), 8)
                   << nameCell(r, 18, 0, 15, 5);
        for (int p = 0; p < 3; ++p) {
            if (!g.shown[p]) continue;
            const double x = g.left[p];
            ReportCell late = cell(x, 0, 8, 5, r.iStat[p].trimmed(), 7);
            late.alignment = kAlignBottom;
            ReportCell early = cell(x + 24, 0, 8, 5, checkOutMark(r, p, d.ioMask), 7);
            early.frames = LeftSide | RightSide | BottomSide;
            band.cells << late << arial(cell(x + 8, 0, 8, 5, SheetTime(r.iTime[p]), 7))
                       << arial(cell(x + 16, 0, 8, 5, SheetTime(r.oTime[p]), 7)) << early;
        }
        // A marked name's lines need a taller row: every cell of the row grows with it.
        if (marked(r)) {
            band.height = 10;
            // The exact comparison works because the heights were set from the literal 5 and not
            // computed since. A cell added with another height would not grow with its row.
            for (ReportCell& c : band.cells)
                if (c.mm.height() == 5) c.mm.setHeight(10);
        }
        report.rows << band;
    }
    report.columns = ColumnsForMask(d.ioMask);
}

void rollCallSheet(const SheetData& d, BandedReport& report)
{
    const RollCallColumns c = PackRollCalls(d.rollCall.mask);
    const QStringList heads{QStringLiteral("早點影像"), QStringLiteral("午點影像"),
                            QStringLiteral("晚點影像")};
    report.columnHeader.cells << cell(0, 0, 18, 5, QStringLiteral("姓名身分證電話"), 7)
                              << cell(18, 0, 10, 5, QStringLiteral("點名簽到"), 6);
    for (int k = 0; k < 3; ++k)
        if (c.shown[k]) report.columnHeader.cells << cell(c.left[k], 0, 16, 5, heads[k]);
    for (const SheetRow& r : d.rows) {
        ReportBand band;
        band.height = 12;
        personCells(r, band.cells);
        // The three times are printed one below the other, 4 mm each, whichever roll calls are
        // set; the pictures below appear just for those set.
        for (int k = 0; k < 3; ++k)
            band.cells << arial(cell(18, 4 * k, 10, 4, SheetTime(r.pTime[k]), 7));
        for (int k = 0; k < 3; ++k)
            if (c.shown[k]) band.cells << picture(c.left[k], 16, 12, photoCell(d, r.pTime[k], r.ppic[k]));
        report.rows << band;
    }
    report.columns = ColumnsForRollCall(d.rollCall.text);
}
} // namespace

QString SheetTitle(SheetKind kind)
{
    switch (kind) {
    case SheetKind::Photo:
        return QStringLiteral("講習課程簽到單(照片)");
    case SheetKind::Simple:
        return QStringLiteral("講習課程簽到單(簡式)");
    case SheetKind::RollCall:
        return QStringLiteral("講習課程簽到單(點名)");
    }
    return {};
}

// The photo sheet has no suffix here; SheetFileName tells it apart by its "Pic" ending.
QString SheetSuffix(SheetKind kind)
{
    return kind == SheetKind::RollCall ? QStringLiteral("點名") : QString();
}

// The text joins the roll calls that are set, while the mask keeps a place for each of the three:
// "08:00", blank and "17:30" give "(08:00)(17:30)" and "101". The mask is cleared first so that it
// ends up exactly three characters long.
RollCall RollCallText(const QString& r1, const QString& r2, const QString& r3)
{
    RollCall rc;
    rc.mask.clear();
    for (const QString& r : {r1, r2, r3}) {
        const bool set = !r.trimmed().isEmpty();
        if (set) rc.text += QLatin1Char('(') + r + QLatin1Char(')');
        rc.mask += set ? QLatin1Char('1') : QLatin1Char('0');
    }
    return rc;
}

// Expects hours and minutes as four digits: "0801" becomes "08:01", and further characters are
// dropped. A blank field stays empty, without a lone colon.
QString SheetTime(const QString& field)
{
    if (field.trimmed().isEmpty()) return {};
    return field.left(2) + QLatin1Char(':') + field.mid(2, 2);
}

int ColumnsForMask(const QString& mask)
{
    // Beyond the three counts that occur (6, 4 and 2 periods set), a width that fits: one or no
    // period three columns, three periods two, five one.
    const auto ones = mask.count(QLatin1Char('1'));
    // The counts fit the 196 mm of the title. On the photo sheet, "111111" needs 18+3×40 = 138 mm,
    // so one column; "111100" needs 98, so two make 196; "110000" needs 58, so three make 174.
    if (ones >= 5) return 1;
    if (ones >= 3) return 2;
    return 3;
}

// Counts colons, so it relies on each roll call time in the text holding exactly one:
// "(08:00)(17:30)" has two and gives three columns of 60 mm.
int ColumnsForRollCall(const QString& rollCallText)
{
    // Three roll calls two columns, two three, one or none four (the widest that fits).
    const auto colons = rollCallText.count(QLatin1Char(':'));
    if (colons >= 3) return 2;
    if (colons == 2) return 3;
    return 4;
}

// Closes the gaps left by periods that are off. For the photo sheet and "110011" the left edges
// are 18, 58 and 58: the second period is off and adds no step, so the third takes its place. The
// edge of a hidden period has no meaning; test shown first.
PeriodGroups PackPeriods(SheetKind kind, const QString& mask)
{
    PeriodGroups g;
    const auto on = [&mask](int i) { return mask.mid(i, 1) == QLatin1String("1"); };
    const double step = kind == SheetKind::Photo ? 40 : 32;
    // The first group starts where the personal columns end: 18 mm on the photo sheet, 18+15 = 33
    // on the simple one.
    g.left[0] = kind == SheetKind::Photo ? 18 : 33;
    g.left[1] = g.left[0] + (on(0) ? step : 0);
    g.left[2] = g.left[1] + (on(2) ? step : 0);
    g.shown[0] = on(0);
    g.shown[1] = on(2);
    g.shown[2] = on(4);
    // The first period's check-out picture follows its own mask position; those of the second and
    // third follow the check-in.
    g.checkOutPhoto[0] = on(1);
    g.checkOutPhoto[1] = g.shown[1];
    g.checkOutPhoto[2] = g.shown[2];
    return g;
}

// Packs the 16 mm pictures after the person and time columns (18+10 = 28). The mask "101" gives
// the edges 28, 44 and 44, so the third picture stands directly beside the first.
RollCallColumns PackRollCalls(const QString& mask)
{
    RollCallColumns c;
    const auto on = [&mask](int i) { return mask.mid(i, 1) == QLatin1String("1"); };
    c.left[0] = 28;
    c.left[1] = c.left[0] + (on(0) ? 16 : 0);
    c.left[2] = c.left[1] + (on(1) ? 16 : 0);
    for (int k = 0; k < 3; ++k)
        c.shown[k] = on(k);
    return c;
}

// Colons are removed from the key because Windows does not allow them in file names. The date text
// goes in as it is and must already suit one. Key "A1:2" and date "1130105" give
// "A12_1130105Pic.pdf" for the photo sheet, "A12_1130105.pdf" for the simple one and
// "A12_1130105點名.pdf" for the roll call.
QString SheetFileName(SheetKind kind, const QString& lessonKey, const QString& dateText)
{
    return QString(lessonKey).remove(QLatin1Char(':')) + QLatin1Char('_') + dateText + SheetSuffix(kind) +
           (kind == SheetKind::Photo ? QStringLiteral("Pic.pdf") : QStringLiteral(".pdf"));
}

// Returns the registrants in the order of the query, which is the order of printing. One without a
// work row is still listed, with blank times, so that absentees appear on the sheet. The doubtful
// and corrected marks are not set here.
QList<SheetRow> ReadSheetRows(const QString& classKey, const QString& teacherId, const WorkTables& wt)
{
    const QString column = RecordIdentityColumn();
    // An index from identity to work row, so the rows are not searched again for each registrant.
    // When an identity occurs twice, its first row counts.
    QHash<QString, int> rowOf;
    for (int i = 0; i < wt.rows.size(); ++i)
        if (!rowOf.contains(wt.rows[i].idno)) rowOf.insert(wt.rows[i].idno, i);
    QList<SheetRow> out;
    const QVariantList range = PrefixRange(classKey);
    ForEachRow(QStringLiteral("select NAME, ID, IDNO, Mobile, JOBTYPE from Booking"
                              " where INDEX_KEY >= ? and INDEX_KEY < ? order by JOBTYPE, ID, RID"),
               Con1(), {range[0], range[1]}, [&](const QSqlQuery& q) {
                   SheetRow r;
                   r.name = q.value(0).toString();
                   r.id = q.value(1).toString();
                   r.mobile = q.value(3).toString();
                   r.jobType = q.value(4).toString();
                   const QString id = r.id.trimmed();
                   // Once the work tables name teachers, a registrant who is not a trainee is kept
                   // only as the given teacher or as one of those named. With no teachers there,
                   // everyone in the class is listed.
                   if (!wt.teachers.isEmpty() && r.jobType != kTrainee && id != teacherId.trimmed() &&
                       !wt.teachers.contains(id))
                       return;
                   // IDNO is read just for this match. RegistrantIdentity must yield the same kind
                   // of identity as the work rows hold, or the registrant would print without
                   // times.
                   const auto it = rowOf.constFind(RegistrantIdentity(column, r.id, q.value(2).toString()));
                   if (it != rowOf.constEnd()) {
                       const WorkRow& w = wt.rows[it.value()];
                       // The longest text kept for each field: the first index is 0 for check-in
                       // and 1 for check-out, the second is the period. A check-out mark of the
                       // third period keeps up to 20 characters, its check-in mark 10.
                       static const int statLength[2][3] = {{4, 5, 10}, {4, 5, 20}};
                       static const int picLength[2][3] = {{100, 150, 200}, {150, 150, 200}};
                       for (int p = 0; p < 3; ++p) {
                           r.iTime[p] = kept(w.iTime[p], 5);
                           r.oTime[p] = kept(w.oTime[p], 5);
                           r.pTime[p] = kept(w.pTime[p], 5);
                           r.iStat[p] = kept(w.istat[p], statLength[0][p]);
                           r.oStat[p] = kept(w.ostat[p], statLength[1][p]);
                           r.ipic[p] = kept(w.ipic[p], picLength[0][p]);
                           r.opic[p] = kept(w.opic[p], picLength[1][p]);
                           r.ppic[p] = kept(w.ppic[p], 200);
                       }
                   }
                   out << r;
               });
    return out;
}

// Expected counts the trainees registered, present the people in the work tables without the
// teachers. With 33 trainees and 32 work rows, 2 of them teachers, present is 30 and absent 3.
// This relies on one work row per person and on each listed teacher having one.
HeadCounts CountHeads(const QString& classKey, const WorkTables& wt)
{
    HeadCounts c;
    const QVariantList range = PrefixRange(classKey);
    c.expected =
        QueryScalar(QStringLiteral("select count(*) from Booking where INDEX_KEY >= ? and INDEX_KEY < ?"
                                   " and JOBTYPE = ?"),
                    {range[0], range[1], kTrainee})
            .toInt();
    c.present = static_cast<int>(wt.rows.size() - wt.teachers.size());
    c.absent = c.expected - c.present;
    for (const WorkRow& w : wt.rows)
        for (int k = 0; k < 3; ++k)
            if (w.pTime[k] > QLatin1String("0")) ++c.rollCall[k];
    return c;
}

// Works from the data alone, so rows, counts, masks and texts must be filled in before the call.
BandedReport SheetLayout(const SheetData& data)
{
    BandedReport report;
    titleBand(data, report.title);
    // Set here for the three kinds, whose header cells are each 5 mm high; the sheet functions add
    // cells without touching the height.
    report.columnHeader.height = 5;
    report.footer.height = kFooterBand;
    ReportCell page = cell(80, 0, 21, 5, QStringLiteral("Page:"));
    page.frames = NoSides;
    page.alignment = kAlignRight;
    page.pageNumber = true;
    report.footer.cells << page;
    switch (data.kind) {
    case SheetKind::Photo:
        photoSheet(data, report);
        break;
    case SheetKind::Simple:
        simpleSheet(data, report);
        break;
    case SheetKind::RollCall:
        rollCallSheet(data, report);
        break;
    }
    return report;
}

// Each mark brings its own line break before it, so a plain name has none at its end. With both
// marks the result has three lines, the doubtful one above the corrected one.
QString SheetName(const SheetRow& r)
{
    return r.name + (r.doubtful ? QStringLiteral("\n（存疑）") : QString()) +
           (r.corrected ? QStringLiteral("\n（送件後更正）") : QString());
}

} // namespace reports
