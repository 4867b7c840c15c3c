/*
 * Exercises the helpers behind the program's screens on real widgets that are built but not shown.
 * It follows filter boxes into a parameterised query, title clicks into the order of a grid,
 * window positions into the settings file and back, and typed text through a form into a row. It
 * also builds a list of screens to check the accessible names of their controls, decodes
 * photographs from memory and looks up Qt's own texts. The parts that touch settings or data first
 * create a TestProgram, because the helpers use the shared application state it prepares.
 */
#include "common/ScreenHelpers.h"
#include "TestSupport.h"
#include "common/IniFile.h"
#include "common/RowTableModel.h"
#include "common/Sql.h"
#include "data/DataModule.h"

#include "GuiSupport.h"
#include "admin/AdminMenu.h"
#include "admin/BackupScreen.h"
#include "admin/SettingsEditor.h"
#include "admin/UpdateScreen.h"
#include "admin/UpdaterWindow.h"
#include "classes/ClassEditor.h"
#include "classes/LessonEditor.h"
#include "classes/PeriodDialog.h"
#include "classes/RegistrantEditor.h"
#include "common/DatePicker.h"
#include "common/FormBinding.h"
#include "common/PhotoImage.h"
#include "help/HelpScreen.h"
#include "records/RecordsBrowser.h"
#include "reports/HoursExplainedScreen.h"
#include "reports/ReportScreen.h"
#include "schedule/LessonPicker.h"
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTableView>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace
{
TEST(FilterBoxes, BuildWhereFromAScreenAndClear)
{
    TestProgram p;
    ASSERT_EQ(DataModule::create(), QString());
    p.pointDataFolders();
    ASSERT_TRUE(DataModule::openWorkingDatabase().opened);

    QWidget screen;
    auto* key = new QLineEdit(&screen);
    // The hint marks a box as a filter and names its column. Both building the query and clearing
    // go by it, so a box without a hint is left out of both.
    SetFilterHint(key, QStringLiteral("INDEX_KEY"));
    auto* plain = new QLineEdit(&screen); // not a filter box
    plain->setText(QStringLiteral("ignored"));
    auto* panel = new QWidget(&screen);
    auto* type = new QComboBox(panel);
    // Entries are a code, a colon and a caption; only the code goes into the query, so "9:點名"
    // becomes "9%".
    type->addItems({QString(), QStringLiteral("0:簽到"), QStringLiteral("9:點名")});
    SetFilterHint(type, QStringLiteral("IOTYPE"));
    auto* date = new QLineEdit(panel);
    SetFilterHint(date, QStringLiteral("Date:IODATE"));
    auto* flag = new QCheckBox(&screen);
    SetFilterHint(flag, QStringLiteral("NET"));

    const QString base = QStringLiteral("select * from PSIO");
    // Empty boxes and an unchecked flag add no condition, and without conditions there is no
    // "where" either.
    EXPECT_EQ(BuildWhere(&screen, base).text, base);
    key->setText(QStringLiteral("11300000001"));
    type->setCurrentIndex(2);
    // Finds boxes inside nested panels too, such as the type box. Values travel as parameters with
    // a % at the end, so a filter matches beginnings: 11300000001 also finds 1130000000101.
    const SqlText t = BuildWhere(&screen, base);
    EXPECT_EQ(t.text, QStringLiteral("select * from PSIO where INDEX_KEY LIKE ? and IOTYPE LIKE ?"));
    EXPECT_EQ(t.params, (QVariantList{QStringLiteral("11300000001%"), QStringLiteral("9%")}));
    // Runs the statement on the working database, which shows that the columns exist and that the
    // placeholders and parameters agree in number.
    EXPECT_NO_THROW(QueryList(t.text, QString(), t.params));

    // Gives the clearing something to undo in the flag and date boxes, which were still empty.
    flag->setChecked(true);
    date->setText(QStringLiteral("x"));
    ClearFilterBoxes(&screen);
    EXPECT_TRUE(key->text().isEmpty());
    EXPECT_TRUE(date->text().isEmpty());
    EXPECT_TRUE(type->currentText().isEmpty());
    EXPECT_FALSE(flag->isChecked());
    EXPECT_EQ(plain->text(), QStringLiteral("ignored"));
}

// A grid of three records with four columns. Hidden columns keep their number, so a click on
// column 3 means CalIoTime although X before it is hidden.
class GridTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QList<QStringList> rows;
        const char* texts[][4] = {{"王小明", "A123456789", "x", "09:00"},
                                  {"陳大文", "B223456789", "y", "09:05"},
                                  {"林一", "C123456789", "z", "08:59"}};
        for (const auto& r : texts) {
            QStringList row;
            for (const char* c : r)
                row << QString::fromUtf8(c);
            rows << row;
        }
        // The ids go with the rows in the same order: 王小明 is record 11, 林一 is 13. Sorting has to
        // move both together.
        model.setRows(rows, {11, 12, 13});
        grid.setModel(&model);
        grid.setColumnHidden(2, true);
    }
    // The last column is calculated: its field is not a column of the table.
    RowTableModel model{{{QStringLiteral("NAME"), QStringLiteral("姓名")},
                         {QStringLiteral("ID"), QStringLiteral("身分證字號")},
                         {QStringLiteral("X"), QStringLiteral("隱藏")},
                         {QStringLiteral("CalIoTime"), QStringLiteral("簽到")}}};
    // Declared after the model, so it is destroyed before the model it displays.
    QTableView grid;
};

TEST_F(GridTest, TitleClicksSortAscendingThenDescendingAndRowsKeepTheirRecords)
{
    grid.setCurrentIndex(model.index(0, 1)); // 王小明, record 11
    ToggleGridSort(&grid, 1);
    EXPECT_EQ(model.text(0, QStringLiteral("ID")), QStringLiteral("A123456789"));
    // The second click on the same title turns the order round: C, B, A. Record 11 thereby moves
    // from row 0 to row 2.
    ToggleGridSort(&grid, 1);
    EXPECT_EQ(model.text(0, QStringLiteral("ID")), QStringLiteral("C123456789"));
    EXPECT_EQ(model.rid(0), 13);
    EXPECT_EQ(model.rowOf(11), 2);
    EXPECT_EQ(grid.currentIndex().row(), 2); // the current row follows its record
    ToggleGridSort(&grid, 0);
    // The grid remembers its sort field in this property, so an unchanged value after the next
    // click shows that the calculated column was ignored.
    EXPECT_EQ(grid.property("sortText").toString(), QStringLiteral("NAME"));
    ToggleGridSort(&grid, 3); // calculated: nothing happens
    EXPECT_EQ(grid.property("sortText").toString(), QStringLiteral("NAME"));
}

TEST(WindowGeometry, DefaultsFirstThenWhatWasSaved)
{
    TestProgram p(false);
    QWidget w;
    // The object name is the first part of the keys under [FormSize], as in fm_Course_top; a
    // window finds its saved place again only under the same name.
    w.setObjectName(QStringLiteral("fm_Course"));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    RestoreWindowGeometry(&w, 30, 30, 949, 600);
    // Nothing is saved yet, so the given defaults apply, but fitted to the screen: with an area
    // starting at 0 the top moves from 30 to 32.
    EXPECT_EQ(w.geometry(), FitRect(QRect(30, 30, 949, 600), area, 32));
    w.setGeometry(40, 50, 500, 400);
    SaveWindowGeometry(&w);
    EXPECT_EQ(ReadIni(QStringLiteral("FormSize"), QStringLiteral("fm_Course_top")), QStringLiteral("50"));
    EXPECT_EQ(ReadIni(QStringLiteral("FormSize"), QStringLiteral("fm_Course_left")), QStringLiteral("40"));
    // Another window of the same name gets the saved place, and the defaults passed with it no
    // longer count.
    QWidget again;
    again.setObjectName(QStringLiteral("fm_Course"));
    RestoreWindowGeometry(&again, 30, 30, 949, 600);
    EXPECT_EQ(again.geometry(), QRect(40, 50, 500, 400));
}

// A window saved on a large screen is brought into a small one, whole.
TEST(WindowGeometry, FitsTheAvailableArea)
{
    struct Case {
        QRect wanted, area, fitted;
    };
    // The 32 is room kept free at the top of the area. The first case is cut to the area's width,
    // 1024, and to 740 - 32 = 708 in height. The second keeps its size and is moved: 1024 - 980 =
    // 44 and 768 - 710 = 58. In the fourth the top becomes 24 + 32 = 56. The last area ends at
    // 1024 + 1280 = 2304, so the left edge becomes 2304 - 600 = 1704.
    for (const Case& c : {Case{{0, 0, 1366, 740}, {0, 0, 1024, 740}, {0, 32, 1024, 708}},
                          Case{{300, 200, 980, 710}, {0, 0, 1024, 768}, {44, 58, 980, 710}},
                          Case{{40, 50, 800, 500}, {0, 0, 1024, 768}, {40, 50, 800, 500}},
                          Case{{-500, -20, 600, 500}, {0, 24, 1024, 744}, {0, 56, 600, 500}},
                          Case{{1900, 100, 600, 500}, {1024, 0, 1280, 1024}, {1704, 100, 600, 500}}})
        EXPECT_EQ(FitRect(c.wanted, c.area, 32), c.fitted) << c.wanted.x() << "," << c.wanted.y();
}

} // namespace

namespace
{
// Every screen of the program, built as it opens: every control a user presses or types into has
// an accessible name, and no two share one.
TEST(Accessibility, EveryScreenNamesItsControls)
{
    TestProgram p(false);
    p.pointDataFolders();
    const QString classKey = QStringLiteral("1130000000101");
    // Holds functions and not finished widgets, so each screen is built only when its turn comes,
    // after the program state is ready. Some capture classKey and p by reference, which both
    // outlive the loop.
    const struct {
        const char* screen;
        std::function<QWidget*()> make;
    } screens[] = {
        {"period",
         [] {
             return new PeriodDialog(
                 PeriodDays(QStringLiteral("2024/01/07"), QStringLiteral("2024/01/15"), QStringLiteral("1")));
         }},
        {"date", [] { return new DateDialog; }},
        {"lesson picker", [] { return new LessonPicker; }},
        {"class editor", [] { return new ClassEditor; }},
        {"lesson editor", [] { return new LessonEditor; }},
        {"registration editor", [] { return new RegistrantEditor(QStringLiteral("1130000000101")); }},
        {"records browser",
         [] { return new RecordsBrowser(QStringLiteral("11300000001"), QStringLiteral("1130000000101")); }},
        {"report screen", [&] { return new ReportScreen(classKey); }},
        {"hours explained", [&] { return new HoursExplainedScreen(classKey, QStringLiteral("A123412345")); }},
        {"settings editor", [] { return new SettingsEditor; }},
        {"backup", [] { return new BackupScreen; }},
        {"help", [] { return new HelpScreen; }},
        {"password", [] { return new PasswordDialog; }},
        {"administration menu", [] { return new AdminMenu; }},
        {"update screen", [] { return new UpdateScreen; }},
        {"updater",
         [&] {
             Updater::Start s;
             s.baseUrl = QStringLiteral("https://127.0.0.1:9/"); // nothing outside is asked
             return new UpdaterWindow(s, p.folder());
         }},
    };
    for (const auto& s : screens) {
        // The screen is deleted at the end of each round, before the next one is built.
        std::unique_ptr<QWidget> w(s.make());
        // Comparing with an empty list makes a failure print the controls at fault, next to the
        // name of the screen.
        EXPECT_EQ(UnnamedControls(w.get()), QStringList()) << s.screen;
    }
}
} // namespace

namespace
{
// Photographs from other stations are outside bytes: decoded only as JPEG or PNG, fitted into
// their box, and not at all when they claim a size beyond the cap.
TEST(PhotoImage, DecodedWithinItsBoxOrNotAtAll)
{
    QImage photo(640, 480, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    QByteArray jpeg;
    QBuffer out(&jpeg);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly) && photo.save(&out, "JPG"));
    // Takes its own copy of the bytes, because QBuffer needs an array it may change; the caller's
    // picture stays as it was.
    const auto read = [](QByteArray bytes, const QSize& box) {
        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        return ReadPhoto(&in, box);
    };
    // 640 x 480 and 120 x 90 have the same proportions, so the picture fills the box exactly.
    EXPECT_EQ(read(jpeg, QSize(120, 90)).size(), QSize(120, 90));
    EXPECT_EQ(read(jpeg, QSize(1000, 1000)).size(), QSize(640, 480)); // never larger than it is
    // The frame header rewritten to claim 60000 x 60000 pixels.
    QByteArray huge = jpeg;
    const qsizetype sof = huge.indexOf("\xff\xc0");
    // Without the marker indexOf gives -1, and the writes below would land in the wrong bytes.
    ASSERT_GT(sof, 0);
    // Counted from the marker: two bytes of marker, two of length, one of precision, then height
    // at 5 and 6 and width at 7 and 8, high byte first. 0xea60 is 60000.
    huge[sof + 5] = huge[sof + 7] = char(0xea);
    huge[sof + 6] = huge[sof + 8] = char(0x60);
    EXPECT_TRUE(read(huge, QSize(120, 90)).isNull());
    QByteArray bmp;
    QBuffer bmpOut(&bmp);
    ASSERT_TRUE(bmpOut.open(QIODevice::WriteOnly) && photo.save(&bmpOut, "BMP"));
    // The bitmap is well formed and Qt has just written it, so the null image comes from the rule
    // on formats and not from damaged data.
    EXPECT_TRUE(read(bmp, QSize(120, 90)).isNull());
}
} // namespace

namespace
{
// A form from its binding lines: boxes named by the line (a box named for its meaning, a column
// named in Chinese), filled, read by type (the first refusal names the field), locked by state,
// and relabelled by the code table through the column, whatever the box is called.
TEST(FormBinder, BuiltFromItsLinesReadsByTypeAndTakesCaptionsByColumn)
{
    struct Row {
        int RID = 0;
        QString end, remark;
    };
    QWidget page;
    // The first line gives its box a name of its own; the second gives none, so its box is found
    // below under the column's name.
    const FormBinder<Row> form(&page, {{.column = "TimeEnd",
                                        .caption = QStringLiteral("結束時間"),
                                        .member = &Row::end,
                                        .type = FieldType::Time,
                                        .name = "timeEnd"},
                                       {.column = "備註",
                                        .caption = QStringLiteral("備註"),
                                        .member = &Row::remark,
                                        .width = 4,
                                        .editable = Editable::OnInsert}});
    auto* end = page.findChild<QLineEdit*>(QStringLiteral("timeEnd"));
    auto* remark = page.findChild<QLineEdit*>(QStringLiteral("備註"));
    // The boxes are used through these pointers from here on, so the test stops if either was not
    // found.
    ASSERT_TRUE(end && remark);
    form.fill(Row{0, QStringLiteral("09:00"), QStringLiteral("早")}, false);
    EXPECT_EQ(end->text(), QStringLiteral("09:00"));

    Row row;
    end->setText(QStringLiteral("1625"));
    remark->setText(QStringLiteral("超過四個字了"));
    // Six characters are typed where the width allows four. The message begins with the field's
    // caption; an empty text, as in the next read, means that every field was accepted.
    EXPECT_EQ(form.read(row, true), QStringLiteral("備註：文字過長，最多 4 個字"));
    remark->setText(QStringLiteral("遲到"));
    EXPECT_EQ(form.read(row, true), QString());
    // The four digits typed as 1625 are stored with the colon.
    EXPECT_EQ(row.end, QStringLiteral("16:25"));
    EXPECT_EQ(row.remark, QStringLiteral("遲到"));
    end->setText(QStringLiteral("Z"));
    EXPECT_EQ(form.read(row, false),
              QStringLiteral("結束時間：時間格式有誤，請輸入 時:分 或 時分 4 碼，例如 16:25 或 1625"));
    EXPECT_EQ(row.end, QStringLiteral("16:25")); // the row keeps what it had

    form.setEditable(true, false); // a saved row: the remark is typed only into a new one
    EXPECT_FALSE(end->isReadOnly());
    EXPECT_TRUE(remark->isReadOnly());
    QStringList asked;
    // The lookup is asked once for each line, in the order of the lines, and by column, not by box
    // name. The flag in its answer says whether the field is to be seen: false hides the label and
    // the box together.
    form.applyCaptions([&](const QString& column) {
        asked << column;
        return column == QLatin1String("TimeEnd") ? FieldCaption{QStringLiteral("下課時間"), true}
                                                  : FieldCaption{QString(), false};
    });
    EXPECT_EQ(asked, (QStringList{QStringLiteral("TimeEnd"), QStringLiteral("備註")}));
    EXPECT_EQ(form.label("TimeEnd")->text(), QStringLiteral("下課時間"));
    // isHidden and not isVisible, because the page itself is never shown and nothing on it would
    // count as visible.
    EXPECT_TRUE(form.label("備註")->isHidden());
    EXPECT_TRUE(remark->isHidden());
}
} // namespace

namespace
{
// One character between U+4E00 and U+9FFF is enough, so a text that mixes in Latin letters or an
// access key still counts. An empty text does not.
bool chinese(const QString& text)
{
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() >= 0x4e00 && c.unicode() <= 0x9fff; });
}

// Qt's own texts come in Traditional Chinese: the program loads the system's Qt translations.
TEST(QtTexts, QtsOwnTextsAreInChinese)
{
    // Has to come before the lookups: without a translation, translate hands back the English
    // source text, which contains no Chinese character.
    ASSERT_TRUE(InstallChineseTranslations()) << "qt6-translations-l10n is not installed";
    // One text each from Qt's printing, GUI and widget libraries. Context and source text must
    // match Qt's own exactly, including the & of the access key, or no translation is found.
    const struct {
        const char *context, *text;
    } texts[] = {{"QPrintPreviewDialog", "Print Preview"},
                 {"QPlatformTheme", "Cancel"},
                 {"QWidgetTextControl", "&Copy"}};
    for (const auto& t : texts)
        EXPECT_TRUE(chinese(QCoreApplication::translate(t.context, t.text)))
            << t.context << " " << t.text << ": "
            << QCoreApplication::translate(t.context, t.text).toStdString();
}
} // namespace
