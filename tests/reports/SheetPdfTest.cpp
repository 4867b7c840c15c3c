// The attendance sheets as PDF files, read back with the poppler tools: positions in millimetres
// (within 0.5 mm), texts, pictures and fonts.
#include "GuiSupport.h"
#include "PdfSupport.h"
#include "TestSupport.h"
#include "common/IniFile.h"
#include "common/Sql.h"
#include "records/ClassSeal.h"
#include "records/RecordChanges.h"
#include "reports/HoursExplained.h"
#include "reports/ReportPainter.h"
#include "reports/ReportScreen.h"

#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace reports;

namespace
{
constexpr double kTolerance = 0.5;
const QString kClassNo = QStringLiteral("11300000001");
const QString kClassKey = QStringLiteral("1130000000101");

// Counts the previews and checks that each paints its pages.
class RecordingPreview : public ReportPreview
{
public:
    void show(const BandedReport& report, QWidget*) override
    {
        ++shown;
        pages = PageCount(LayOutReport(report));
    }
    int shown = 0;
    int pages = 0;
};

void ExpectAt(const QList<PdfWord>& words, const QString& text, double x, double y, int page = 1)
{
    const QList<PdfWord> found = WordsNamed(words, text, page);
    ASSERT_FALSE(found.isEmpty()) << text.toStdString();
    bool near = false;
    for (const PdfWord& w : found)
        near = near || (std::abs(w.centreX() - x) <= kTolerance && std::abs(w.centreY() - y) <= kTolerance);
    EXPECT_TRUE(near) << text.toStdString() << " at " << found[0].centreX() << ", " << found[0].centreY()
                      << " expected " << x << ", " << y;
}

// The centres (x) of every occurrence of a word on a page, left to right.
QList<double> CentresX(const QList<PdfWord>& words, const QString& text, int page = 1)
{
    QList<double> out;
    for (const PdfWord& w : WordsNamed(words, text, page))
        out << w.centreX();
    std::sort(out.begin(), out.end());
    return out;
}

void ExpectCentres(const QList<double>& got, const QList<double>& expected)
{
    ASSERT_EQ(got.size(), expected.size());
    for (int i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], expected[i], kTolerance) << i;
}

void SaveJpeg(const QString& path, QColor colour)
{
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(colour);
    QPainter p(&image);
    p.setPen(Qt::white);
    p.drawEllipse(QRect(220, 100, 200, 260));
    p.end();
    ASSERT_TRUE(image.save(path, "JPEG", 90));
}

class SheetPdfTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(db_.error, QString());
        appState().preview = &preview_;
        WriteIni(QStringLiteral("Base"), QStringLiteral("簽到退識別儲存種類"), QStringLiteral("身分證字號"));
        WriteIni(QStringLiteral("Base"), QStringLiteral("影像子目錄分類依據"), QStringLiteral("課程編號"));
        WriteIni(QStringLiteral("Base"), QStringLiteral("簽到拍照"), QStringLiteral("True"));
        WriteIni(QStringLiteral("Base"), QStringLiteral("Company Name"), QStringLiteral("澄川消防訓練中心"));
    }
    void TearDown() override { appState().preview = nullptr; }

    QString workFolder() const
    {
        return db_.program.dataFolder() + QStringLiteral("/查核資料檔案/") + kClassNo;
    }

    // One day, one lesson A001 09:00–12:00 with roll calls at 09:00 and 19:00; two trainees (one
    // without records), the lesson's teacher with a record whose photograph is missing, and a
    // teacher of another lesson.
    void seedLesson()
    {
        ClassSeed c = OneDayClass();
        c.CourseId = kClassNo;
        c.Place = QStringLiteral("澄川市民會館");
        SeedClass(c);
        ExecOrThrow(
            "insert into Course (INDEX_KEY, CNo4, Subject, CNo2, DateStart, TimeStart, TimeEnd, Hours,"
            " teacherID, R1, R2, R3, CourseContent) values (?, 'A001', '法規', '必修', '2024/01/05',"
            " '09:00', '12:00', 3, 'T223456789', '09:00', '', '19:00', '攜帶講義')",
            Con1(), {kClassKey});
        const struct {
            const char *id, *name, *job, *mobile;
        } people[] = {{"A123456789", "甲", "學員", "0912345678"},
                      {"B100000002", "乙", "學員", ""},
                      {"T223456789", "王老師", "講師", ""},
                      {"S300000001", "丙老師", "講師", ""}};
        for (const auto& p : people)
            ExecOrThrow("insert into Booking (INDEX_KEY, ID, NAME, JOBTYPE, Mobile) values (?, ?, ?, ?, ?)",
                        Con1(),
                        {kClassKey, QString::fromLatin1(p.id), QString::fromUtf8(p.name),
                         QString::fromUtf8(p.job), QString::fromLatin1(p.mobile)});
        const struct {
            const char *id, *time, *type;
        } records[] = {{"A123456789", "090530", "0"},
                       {"A123456789", "090530", "9"},
                       {"A123456789", "115000", "1"},
                       {"T223456789", "085500", "0"}};
        const QString pic = workFolder() + QStringLiteral("/PIC/");
        QDir().mkpath(pic);
        for (const auto& r : records) {
            ExecOrThrow("insert into PSIO (INDEX_KEY, IDNO, IODATE, IOTIME, IOTYPE, IOWay, DOOR) values"
                        " (?, ?, '1130105', ?, ?, 'KB', '01')",
                        Con1(),
                        {kClassNo + QStringLiteral("A00109:00"), QString::fromLatin1(r.id),
                         QString::fromLatin1(r.time), QString::fromLatin1(r.type)});
            if (QLatin1String(r.id) == QLatin1String("A123456789"))
                SaveJpeg(pic + kClassKey + QLatin1String(r.id) + QStringLiteral("1130105") +
                             QLatin1String(r.time) + QLatin1String(r.type) + QStringLiteral("KB.jpg"),
                         QColor(90, 120, 160));
        }
    }

    // Presses a sheet button of an active report screen and picks the lesson.
    QString runSheet(bool (ReportScreen::*press)(), const QString& picture)
    {
        ReportScreen screen(kClassKey);
        EXPECT_TRUE(screen.activate());
        WhenModalOpens([](QWidget* picker) {
            auto* lessons = picker->findChild<QComboBox*>("lessonCombo");
            lessons->setCurrentIndex(0);
            QTest::mouseClick(picker->findChild<QPushButton*>("okButton"), Qt::LeftButton);
        });
        EXPECT_TRUE((screen.*press)());
        SavePdfPictures(screen.sheetPdfFile(), picture);
        return screen.sheetPdfFile();
    }

    // A sheet of n made-up trainees without records, written straight from its layout.
    QString writeSheet(SheetKind kind, const QString& mask, int n, const RollCall& rollCall = {})
    {
        SheetData d;
        d.kind = kind;
        d.ioMask = mask;
        d.rollCall = rollCall;
        d.dateText = QStringLiteral("1130105(五)");
        d.placeholder = appState().ProgramFolder + QStringLiteral("NoSign.jpg");
        for (int i = 0; i < n; ++i) {
            SheetRow r;
            r.id = QStringLiteral("A1%1").arg(i, 8, 10, QLatin1Char('0'));
            r.name = QStringLiteral("學員%1").arg(i);
            r.jobType = QStringLiteral("學員");
            d.rows << r;
        }
        const QString file = db_.program.folder() + QStringLiteral("sheet.pdf");
        EXPECT_EQ(WriteReportPdf(SheetLayout(d), file), QString());
        return file;
    }

    TestDatabase db_{Engine::Sqlite};
    ScriptedDialogs& dialogs_ = db_.program.dialogs;
    RecordingPreview preview_;
};

TEST_F(SheetPdfTest, PhotoSheetOfAMorningLesson)
{
    seedLesson();
    const QString file = runSheet(&ReportScreen::BitBtn6Click, QStringLiteral("sheet-photo"));
    EXPECT_EQ(file, workFolder() + QStringLiteral("/PDF/11300000001A0010900_1130105(五)Pic.pdf"));
    EXPECT_EQ(preview_.shown, 1);
    EXPECT_EQ(dialogs_.texts(), QStringList());
    const QList<PdfWord> w = PdfWords(file);

    // Title band (page margins 7 mm left and 10 mm top).
    const struct {
        const char* text;
        double x, y;
    } title[] = {{"主辦單位", 22, 21},    {"澄川消防訓練中心", 88.5, 21},
                 {"講習編號", 150, 21},   {"1130000000101", 181.5, 21},
                 {"日期", 22, 27},        {"時間", 47, 27},
                 {"課程名稱", 110, 27},   {"時數", 168, 27},
                 {"應到", 178, 27},       {"實到", 188, 27},
                 {"缺席", 198, 27},       {"1130105(五)", 22, 33},
                 {"09:00-12:00", 47, 33}, {"法規", 110, 33},
                 {"上課地點", 22, 39},    {"澄川市民會館", 88.5, 39},
                 {"點名時間", 150, 39},   {"(09:00)(19:00)", 181.5, 39},
                 {"課程備註", 22, 45}};
    for (const auto& t : title)
        ExpectAt(w, QString::fromUtf8(t.text), t.x, t.y);
    // Hours 3; two trainees expected, one present (the teacher is not counted), one absent.
    ExpectAt(w, QStringLiteral("3"), 168, 33);
    ExpectAt(w, QStringLiteral("2"), 178, 33);
    ExpectCentres(CentresX(w, QStringLiteral("1")), {188, 198});
    const QList<PdfWord> remark = WordsNamed(w, QStringLiteral("攜帶講義"));
    ASSERT_EQ(remark.size(), 1);
    EXPECT_NEAR(remark[0].mm.left(), 37.4, 0.6); // left-aligned in its cell at 37 mm

    // Morning only: its group at 18–58 mm; the column header below the title band.
    ExpectAt(w, QStringLiteral("姓名身分證電話"), 16, 50.5);
    ExpectAt(w, QStringLiteral("簽到影像"), 33, 50.5);
    ExpectAt(w, QStringLiteral("簽到退"), 45, 50.5);
    ExpectAt(w, QStringLiteral("簽退影像"), 57, 50.5);
    EXPECT_TRUE(WordsNamed(w, QStringLiteral("午到")).isEmpty());

    // Rows by kind and identity: the trainees, then the lesson's teacher; the other teacher is left
    // out while a teacher has records.
    ExpectAt(w, QStringLiteral("*****56789"), 16, 59);
    ExpectAt(w, QStringLiteral("0912345678"), 16, 63);
    ExpectAt(w, QStringLiteral("09:05"), 45, 57.5);
    ExpectAt(w, QStringLiteral("11:50"), 45, 60.5);
    ExpectAt(w, QStringLiteral("*****00002"), 16, 71);
    ExpectAt(w, QStringLiteral("講師56789"), 16, 83);
    ExpectAt(w, QStringLiteral("08:55"), 45, 81.5);
    EXPECT_TRUE(WordsNamed(w, QStringLiteral("丙老師")).isEmpty());
    // The windows are those of the chosen lesson: 09:05 is on time.
    EXPECT_TRUE(WordsNamed(w, QStringLiteral("遲到")).isEmpty());
    const QList<PdfWord> page = WordsNamed(w, QStringLiteral("Page:1"));
    ASSERT_EQ(page.size(), 1);
    EXPECT_NEAR(page[0].mm.right(), 108, 0.6);
    EXPECT_NEAR(page[0].centreY(), 283.5, kTolerance);

    // Two photographs, embedded at 300 dots per inch of their 16 × 12 mm cell; the four other
    // cells (no records, no check-out, a missing file) show the one placeholder.
    const QList<PdfImage> images = PdfImages(file);
    ASSERT_EQ(images.size(), 6);
    int photos = 0;
    QSet<int> placeholders;
    for (const PdfImage& i : images) {
        if (i.width == 189) {
            ++photos;
            EXPECT_EQ(i.height, 142);
        } else {
            placeholders.insert(i.object);
        }
    }
    EXPECT_EQ(photos, 2);
    EXPECT_EQ(placeholders.size(), 1);
    const auto fonts = PdfFonts(file);
    ASSERT_FALSE(fonts.isEmpty());
    QStringList names;
    for (const auto& f : fonts) {
        EXPECT_TRUE(f.second) << f.first.toStdString() << " not embedded";
        names << f.first;
    }
    EXPECT_TRUE(names.join(' ').contains(QStringLiteral("UKai"))) << names.join(' ').toStdString();
    EXPECT_TRUE(names.join(' ').contains(QStringLiteral("LiberationSans"))) << names.join(' ').toStdString();
}

TEST_F(SheetPdfTest, SimpleAndRollCallSheetsOfTheSameLesson)
{
    seedLesson();
    const QString simple = runSheet(&ReportScreen::BitBtn7Click, QStringLiteral("sheet-simple"));
    EXPECT_EQ(QFileInfo(simple).fileName(), QStringLiteral("11300000001A0010900_1130105(五).pdf"));
    QList<PdfWord> w = PdfWords(simple);
    ExpectAt(w, QStringLiteral("身分證"), 16, 50.5);
    ExpectCentres(CentresX(w, QStringLiteral("簽到")), {48});
    ExpectCentres(CentresX(w, QStringLiteral("簽退")), {64});
    ExpectAt(w, QStringLiteral("*****56789"), 16, 55.5);
    ExpectAt(w, QStringLiteral("09:05"), 52, 55.5);
    ExpectAt(w, QStringLiteral("11:50"), 60, 55.5);
    EXPECT_TRUE(PdfImages(simple).isEmpty());

    // Roll calls at 09:00 and 19:00 only: (R1)(R3), the third photograph column 16 mm right of the
    // first, three columns of people per page.
    const QString rollCall = runSheet(&ReportScreen::BitBtn9Click, QStringLiteral("sheet-rollcall"));
    EXPECT_EQ(QFileInfo(rollCall).fileName(), QStringLiteral("11300000001A0010900_1130105(五)點名.pdf"));
    w = PdfWords(rollCall);
    ExpectAt(w, QStringLiteral("(09:00)(19:00)"), 181.5, 39);
    ExpectAt(w, QStringLiteral("早點"), 178, 27);
    ExpectAt(w, QStringLiteral("2"), 168, 33);              // expected
    ExpectCentres(CentresX(w, QStringLiteral("1")), {178}); // first roll call count
    ExpectCentres(CentresX(w, QStringLiteral("0")), {198}); // third: none; second: not asked
    ExpectAt(w, QStringLiteral("點名簽到"), 30, 50.5);
    ExpectAt(w, QStringLiteral("早點影像"), 43, 50.5);
    ExpectAt(w, QStringLiteral("晚點影像"), 59, 50.5);
    EXPECT_TRUE(WordsNamed(w, QStringLiteral("午點影像")).isEmpty());
    ExpectAt(w, QStringLiteral("09:05"), 30, 55);
    EXPECT_EQ(PdfImages(rollCall).size(), 6); // two photograph cells in each of three rows
    EXPECT_EQ(dialogs_.texts(), QStringList());
}

// After the class was sent, a record corrected (with its reason) marks its person "送件後更正" on
// every sheet of the lesson and in the hours explanation; the others are not marked.
TEST_F(SheetPdfTest, ARecordChangedAfterSendingIsMarkedOnTheSheetsAndInTheExplanation)
{
    seedLesson();
    SealClass(SealPointOf(kClassNo));
    const int out = QueryScalar("select RID from PSIO where IOTYPE = '1'").toInt();
    const SealedChange authority{QString(), QStringLiteral("簽退機故障，依點名表補正")};
    UpdateRecordAudited(out, {{QStringLiteral("IOTIME"), QStringLiteral("120500")}}, &authority);
    const struct {
        bool (ReportScreen::*press)();
        const char* picture;
    } sheets[] = {{&ReportScreen::BitBtn6Click, "sheet-photo-corrected"},
                  {&ReportScreen::BitBtn7Click, "sheet-simple-corrected"},
                  {&ReportScreen::BitBtn9Click, "sheet-rollcall-corrected"}};
    for (const auto& sheet : sheets) {
        QString text;
        const QList<PdfWord> words = PdfWords(runSheet(sheet.press, QString::fromLatin1(sheet.picture)));
        for (const PdfWord& w : words)
            text += w.text;
        EXPECT_EQ(text.count(QStringLiteral("（送件後更正）")), 1)
            << sheet.picture << " " << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("甲（送件後更正）"))) << sheet.picture;
        // Legible: on lines of its own below the name, in its cell, whole, and no smaller than about
        // the sheet's small text (a time of 7 points).
        PdfWord name;
        for (const PdfWord& w : words)
            if (w.text == QStringLiteral("甲")) name = w;
        ASSERT_FALSE(name.text.isEmpty()) << sheet.picture;
        QString below;
        double markHeight = 100, smallest = 100;
        for (const PdfWord& w : words) {
            if (w.text.contains(QLatin1Char(':')) && w.text.size() == 5)
                smallest = qMin(smallest, w.mm.height());
            if (w.centreY() > name.mm.bottom() && w.centreY() < name.mm.bottom() + 8 &&
                qAbs(w.centreX() - name.centreX()) < 9 && QStringLiteral("（送件後更正）").contains(w.text)) {
                below += w.text;
                markHeight = qMin(markHeight, w.mm.height());
            }
        }
        EXPECT_EQ(below, QStringLiteral("（送件後更正）")) << sheet.picture;
        EXPECT_GE(markHeight, smallest * 0.9) << sheet.picture;
    }
    ReportRun run(kClassKey);
    ASSERT_EQ(run.activate(), QString());
    QStringList marked;
    for (const HoursExplanation& e : ExplainHours(run))
        for (const QString& why : e.reasons)
            if (why.startsWith(QStringLiteral("送件後更正："))) marked << e.idno + QLatin1Char(' ') + why;
    ASSERT_EQ(marked.size(), 1) << marked.join('|').toStdString();
    EXPECT_TRUE(marked[0].startsWith(QStringLiteral("A123456789 送件後更正：")));
    EXPECT_TRUE(marked[0].endsWith(QStringLiteral("時間 11:50:00 → 12:05:00 原因：簽退機故障，依點名表補正")))
        << marked[0].toStdString();
}

// A class without lessons: its sheet reads the records under the class number, and so do its
// marks (a photograph doubted on the review wall, a record corrected after the send).
TEST_F(SheetPdfTest, AClassWithoutLessonsMarksItsSheetToo)
{
    seedLesson();
    ExecOrThrow("delete from Course", Con1());
    ExecOrThrow("update PSIO set INDEX_KEY = ?", Con1(), {kClassNo + QStringLiteral("000109:00")});
    const int in = QueryScalar("select min(RID) from PSIO where IOTYPE = '0'").toInt();
    AuditPhotoReview(in, QStringLiteral("存疑"), QString());
    SealClass(SealPointOf(kClassNo));
    const SealedChange authority{QString(), QStringLiteral("補正")};
    UpdateRecordAudited(in, {{QStringLiteral("IOTIME"), QStringLiteral("090000")}}, &authority);
    ReportRun run(kClassKey);
    ASSERT_EQ(run.activate(), QString());
    const SheetOutcome sheet = run.BuildSheetData(SheetKind::Simple, LessonPick{});
    ASSERT_TRUE(sheet.ok) << sheet.error.toStdString();
    QStringList names;
    for (const SheetRow& r : sheet.data.rows)
        names << SheetName(r);
    EXPECT_TRUE(names.contains(QStringLiteral("甲\n（存疑）\n（送件後更正）")))
        << names.join('|').toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("乙")));
}

// A check-in without a check-out counts present (as the head counts count it) and is marked
// "未退" where the lesson asks for a check-out; an early leave keeps its own mark.
TEST_F(SheetPdfTest, AMissingCheckOutIsMarkedOnTheSheets)
{
    for (const SheetKind kind : {SheetKind::Simple, SheetKind::Photo}) {
        for (const char* mask : {"110000", "100000"}) {
            SheetData d;
            d.kind = kind;
            d.ioMask = QString::fromLatin1(mask);
            d.placeholder = appState().ProgramFolder + QStringLiteral("NoSign.jpg");
            SheetRow in, both, early;
            in.iTime[0] = QStringLiteral("0905");
            both.iTime[0] = early.iTime[0] = QStringLiteral("0855");
            both.oTime[0] = QStringLiteral("1201");
            early.oTime[0] = QStringLiteral("1030");
            early.oStat[0] = QStringLiteral("早退");
            d.rows << in << both << early;
            const BandedReport report = SheetLayout(d);
            QStringList marks;
            for (const ReportBand& b : report.rows)
                for (const ReportCell& c : b.cells)
                    if (c.text == QStringLiteral("未退") || c.text == QStringLiteral("早退")) marks << c.text;
            EXPECT_EQ(marks, d.ioMask == QLatin1String("110000") ? (QStringList{"未退", "早退"})
                                                                 : QStringList{"早退"})
                << mask;
        }
    }
}

TEST_F(SheetPdfTest, PeriodsCloseUpFromTheLeftAndSetTheColumnsPerPage)
{
    // Morning only: three columns of 65.3 mm.
    QList<PdfWord> w = PdfWords(writeSheet(SheetKind::Photo, QStringLiteral("110000"), 40));
    SavePdfPictures(db_.program.folder() + QStringLiteral("sheet.pdf"), QStringLiteral("sheet-photo-3col"));
    const double third = 196.0 / 3;
    ExpectCentres(CentresX(w, QStringLiteral("姓名身分證電話")), {16, 16 + third, 16 + 2 * third});
    ExpectCentres(CentresX(w, QStringLiteral("簽到影像")), {33, 33 + third, 33 + 2 * third});

    // Afternoon and evening: the afternoon at 18 mm, the evening at 58 mm; two columns.
    w = PdfWords(writeSheet(SheetKind::Photo, QStringLiteral("001111"), 25));
    SavePdfPictures(db_.program.folder() + QStringLiteral("sheet.pdf"), QStringLiteral("sheet-photo-2col"));
    ExpectCentres(CentresX(w, QStringLiteral("姓名身分證電話")), {16, 114});
    ExpectCentres(CentresX(w, QStringLiteral("簽到影像")), {33, 73, 131, 171});
    ExpectCentres(CentresX(w, QStringLiteral("簽退影像")), {57, 97, 155, 195});

    // Roll calls 1 and 3: three columns.
    w = PdfWords(writeSheet(SheetKind::RollCall, QString(), 40, RollCallText("09:00", "", "19:00")));
    ExpectCentres(CentresX(w, QStringLiteral("點名簽到")), {30, 30 + third, 30 + 2 * third});
    ExpectCentres(CentresX(w, QStringLiteral("晚點影像")), {59, 59 + third, 59 + 2 * third});

    // The simple sheet packs by 32 mm.
    w = PdfWords(writeSheet(SheetKind::Simple, QStringLiteral("001111"), 3));
    ExpectCentres(CentresX(w, QStringLiteral("簽到")), {48, 80});
}

TEST_F(SheetPdfTest, ManyPagesRepeatTheHeaderAndNumberThePages)
{
    // Simple sheet, all periods: one column of 5 mm rows, 45 on the first page and 53 on the others.
    const QString file = writeSheet(SheetKind::Simple, QStringLiteral("111111"), 200);
    SavePdfPictures(file, QStringLiteral("sheet-simple-pages"));
    EXPECT_EQ(PdfPageCount(file), 4);
    const QList<PdfWord> w = PdfWords(file);
    EXPECT_EQ(WordsNamed(w, QStringLiteral("主辦單位")).size(), 1);
    for (int page = 1; page <= 4; ++page) {
        EXPECT_EQ(WordsNamed(w, QStringLiteral("身分證"), page).size(), 1) << page;
        EXPECT_EQ(WordsNamed(w, QStringLiteral("Page:%1").arg(page), page).size(), 1) << page;
    }
    ExpectAt(w, QStringLiteral("身分證"), 16, 12.5, 2);
    ExpectAt(w, QStringLiteral("學員45"), 32.5, 17.5, 2);
    ExpectAt(w, QStringLiteral("學員199"), 32.5, 15 + 2.5 + 5 * 48, 4);
}

TEST_F(SheetPdfTest, RollCallSheetNeedsLessons)
{
    ClassSeed c = OneDayClass();
    c.CourseId = kClassNo;
    SeedClass(c);
    ReportScreen screen(kClassKey);
    ASSERT_TRUE(screen.activate());
    EXPECT_FALSE(screen.BitBtn9Click());
    EXPECT_EQ(dialogs_.texts(), QStringList{"點名作業 需有設定課程明細"});
    EXPECT_EQ(preview_.shown, 0);

    // The photo sheet of a class without lessons: no picker, the class's own facts, the date with
    // its weekday and the class number as lesson key.
    dialogs_.shown.clear();
    EXPECT_TRUE(screen.BitBtn6Click());
    EXPECT_EQ(QFileInfo(screen.sheetPdfFile()).fileName(), QStringLiteral("11300000001_1130105(五)Pic.pdf"));
    const QList<PdfWord> w = PdfWords(screen.sheetPdfFile());
    ExpectAt(w, QStringLiteral("消防講習"), 110, 33);
    ExpectAt(w, QStringLiteral("09:00-12:00"), 47, 33);
    EXPECT_EQ(dialogs_.texts(), QStringList());
}

TEST_F(SheetPdfTest, CancelledPickerEndsSilently)
{
    seedLesson();
    ReportScreen screen(kClassKey);
    ASSERT_TRUE(screen.activate());
    WhenModalOpens([](QWidget* picker) { qobject_cast<QDialog*>(picker)->reject(); });
    EXPECT_FALSE(screen.BitBtn6Click());
    EXPECT_EQ(preview_.shown, 0);
    EXPECT_EQ(dialogs_.texts(), QStringList());
    EXPECT_FALSE(QDir(workFolder() + QStringLiteral("/PDF")).entryList(QDir::Files).size() > 0);
}
} // namespace
