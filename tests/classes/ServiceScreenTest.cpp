// The class editor and the lesson editor with the web service, offscreen, against a real HTTPS
// service on loopback.
#include "GuiSupport.h"
#include "HttpsService.h"
#include "TestSupport.h"
#include "classes/ClassEditor.h"
#include "classes/LessonEditor.h"
#include "common/Files.h"
#include "common/IniFile.h"
#include "common/Sql.h"
#include "service/ServiceActions.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <zip.h>

namespace
{
// Stands in for the desktop's browser: it keeps each address it is asked to open, so a test can
// wait for one and compare it.
class RecordingBrowser : public Browser
{
public:
    QList<QUrl> opened;
    void open(const QUrl& url) override { opened << url; }
};

// Each test gets its own database, service and browser. The service's answers can be changed
// during a test through checked_ and zip_.
class ServiceScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(db_.error, QString());
        ASSERT_TRUE(service_.ok());
        auto& s = service_.server();
        // The routes are set up before the service starts. Those that matter to a test are
        // recorded, so it can look at what was sent.
        s.Get("/cco/sctstulist/api/getCheckToken", [this](const httplib::Request& r, httplib::Response& res) {
            service_.record(r);
            res.set_content(R"({"token":"tk1"})", "application/json");
        });
        s.Get(R"(/cco/sctstulist/getPkiStat/(.+))",
              [this](const httplib::Request& r, httplib::Response& res) {
                  service_.record(r);
                  // Read at each request and not when the route is made, so a test can let the
                  // identity check lapse midway.
                  res.set_content(checked_ ? R"({"checked":"true"})" : R"({"checked":"false"})",
                                  "application/json");
              });
        s.Get(R"(/cco/sctcls/api/list2/X001)", [this](const httplib::Request& r, httplib::Response& res) {
            service_.record(r);
            // Two classes: one with a lesson, whose name is prefixed with its own number, and an
            // older one without lessons. The class dates count years from 1911, so 1130520 is
            // 2024/05/20, while the lesson's date is written in full.
            res.set_content(
                R"({"ok":1,"list":[{"clssno":"11300000001","clsnam":"11300000001行政程序法研習班","clssdt":"1130520",)"
                R"("clsedt":"1130525","hours":6,"sctcourse":[{"index_key":"11300000001","subject":"行政程序法","cno4":"X101",)"
                R"("datestart":"2024/05/20","timestart":"09:00","timeend":"12:00","hours":3,"teacherid":"F223456789",)"
                R"("teacher":"林老師"}]},{"clssno":"11100000001","clsnam":"舊班","clssdt":"1110101","clsedt":"1110102"}]})",
                "application/json");
        });
        s.Get("/cco/api/getToken", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"token":"up"})", "application/json");
        });
        // The token "up" handed out by the route above is part of this path, so the list is served
        // only to a request that fetched that token first.
        s.Get(R"(/cco/sctstulist/stu/api/stuListDoc/11300000001/up)", [](const httplib::Request&,
                                                                         httplib::Response& res) {
            // A heading line and one registrant, which is why the import reports one.
            res.set_content("sno,name,tnsadr,mobile,tel,tel2,email\nA123412345,王小明,,,,,\n", "text/plain");
        });
        s.Get("/cco/sctstulist/api/downloadZip", [this](const httplib::Request&, httplib::Response& res) {
            // Also read at each request: one test serves two different archives in turn.
            res.set_content(zip_.toStdString(), "application/zip");
        });
        s.Post("/cco/sctcls/api/uploadCourse", [this](const httplib::Request& r, httplib::Response& res) {
            service_.record(r);
            res.set_content(R"({"msg":"OK"})", "application/json");
        });
        s.Post("/cco/sctstulist/api/clszip", [this](const httplib::Request& r, httplib::Response& res) {
            service_.record(r);
            res.set_content("上傳完成", "text/plain");
        });
        // The address written to the ini file below is asked for only once the service is running.
        service_.start();
        QFile d(db_.program.folder() + QStringLiteral("deployment.ini"));
        ASSERT_TRUE(d.open(QIODevice::WriteOnly));
        // The service's certificate comes from its own authority, so the program is told which
        // authority file to use for the HTTPS connection.
        d.write(("[Deployment]\nServiceCaFile=" + service_.caFile() + "\n").toUtf8());
        d.close();
        WriteIni(QStringLiteral("Base"), QStringLiteral("連線網址"), service_.baseUrl());
        WriteIni(QStringLiteral("Base"), QStringLiteral("ImageFileLocationPath"),
                 db_.program.folder() + QStringLiteral("img"));
        // The program's state holds a bare pointer to a member of this fixture, so TearDown()
        // takes it out again before the fixture is destroyed.
        appState().browser = &browser_;
        // The token outlives a single test. Without this, a test could start with the identity
        // check of the one before.
        CheckToken().clear();
        db_.program.clock.set(QDateTime(QDate(2024, 6, 1), QTime(9, 0)));
    }
    void TearDown() override { appState().browser = nullptr; }
    // The evidence uploads the service received.
    std::vector<HttpsService::Seen> uploads()
    {
        // Filtered by path because the service records other requests too, such as the identity
        // checks. The list covers the whole test, so a second upload makes it two long.
        std::vector<HttpsService::Seen> out;
        for (const auto& r : service_.seen())
            if (r.path == "/cco/sctstulist/api/clszip") out.push_back(r);
        return out;
    }

    // Waits until the condition holds, running the event loop.
    bool waitFor(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 15000); }

    TestDatabase db_{Engine::Sqlite};
    ScriptedDialogs& dialogs_ = db_.program.dialogs;
    HttpsService service_;
    RecordingBrowser browser_;
    bool checked_ = true;
    QByteArray zip_;
};

// Walks through the three states of the identity check: none yet, valid, and lapsed. The import
// button behaves differently in each, and the download in the middle fills the class, lesson and
// registrant tables.
TEST_F(ServiceScreenTest, IdentityCheckClassListAndImport)
{
    ClassEditor editor;
    editor.resize(980, 710);
    editor.show();
    ASSERT_TRUE(editor.activate());
    auto* importButton = editor.findChild<QPushButton*>(QStringLiteral("importButton"));

    // No check yet: the message, and a new check opens the check page.
    QTest::mouseClick(importButton, Qt::LeftButton);
    // The message is there as soon as the click returns. value(0) gives an empty text if there was
    // none, so the check fails without reading past the list. The page opens later, once the token
    // has come from the service.
    EXPECT_EQ(dialogs_.texts().value(0), QStringLiteral("請先 【驗自然人憑證】"));
    ASSERT_TRUE(waitFor([&] { return !browser_.opened.isEmpty(); }));
    EXPECT_EQ(browser_.opened.first().toString(),
              service_.baseUrl() + QStringLiteral("/sctstulist/checkPki?token=tk1"));

    // Checked: the list shows, waiting meanwhile; the old class is an empty row.
    QTest::mouseClick(importButton, Qt::LeftButton);
    // Checked straight after the click, before the event loop has had a chance to deliver the
    // answer and replace the notice with the list.
    EXPECT_TRUE(editor.findChild<QLabel*>(QStringLiteral("waitLabel"))->isVisible());
    auto* panel = editor.findChild<QWidget*>(QStringLiteral("classListPanel"));
    ASSERT_TRUE(waitFor([&] { return panel->isVisible(); }));
    auto* grid = editor.findChild<QTableWidget*>(QStringLiteral("classListGrid"));
    // The old class keeps its row although the row is empty, so the count is 2 and not 1.
    ASSERT_EQ(grid->rowCount(), 2);
    // The service sent the name with the class number in front; the list shows it without.
    EXPECT_EQ(grid->item(0, 1)->text(), QStringLiteral("行政程序法研習班"));
    EXPECT_EQ(grid->item(1, 0)->text(), QString());
    SaveScreenshot(&editor, QStringLiteral("class-editor-service-list"));

    // "下載": the question, then the import and its count.
    dialogs_.answers = {Dialogs::Yes};
    Click(&editor, "classListDownload");
    ASSERT_TRUE(waitFor([&] {
        return dialogs_.texts().contains(QStringLiteral("匯入課程編號 :11300000001 及學員 1筆"));
    })) << dialogs_.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(
        dialogs_.texts().contains(QStringLiteral("匯入編號: 11300000001 講習名稱:行政程序法研習班 ??")));
    EXPECT_EQ(QueryScalar(QStringLiteral("select Course from Courses where CourseId = ?"),
                          {QStringLiteral("11300000001")})
                  .toString(),
              QStringLiteral("行政程序法研習班"));
    EXPECT_EQ(QueryScalar(QStringLiteral("select count(*) from Booking")).toInt(),
              2); // the registrant and the teacher
    EXPECT_EQ(QueryScalar(QStringLiteral("select count(*) from Course")).toInt(), 1);

    // The check no longer holds: the class list clears the token and asks for a new check.
    checked_ = false;
    // Counted before the click, so that the page opened by the first check does not end the wait
    // at once.
    const int pages = static_cast<int>(browser_.opened.size());
    QTest::mouseClick(importButton, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return browser_.opened.size() > pages; }));
    EXPECT_TRUE(dialogs_.texts().contains(QStringLiteral("憑證沒驗過或已逾時 請再 【驗自然人憑證】")));
}

// One download is merged, the next is refused, and then a lesson is uploaded. The order matters:
// the refused archive must leave the one merged record as it was.
TEST_F(ServiceScreenTest, RecordDownloadMergesAndLessonUploadSends)
{
    // The service's archive: the record file and a photograph, made here.
    const QString pack = db_.program.folder() + QStringLiteral("pack/11300000001");
    // Makes the class folder together with PIC, so the record file can be written beside it.
    ASSERT_TRUE(QDir().mkpath(pack + QStringLiteral("/PIC")));
    QFile csv(pack + QStringLiteral("/11300000001.csv"));
    ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
    csv.write("DOOR,IDNO,IODATE,IOTIME,IOTYPE,IOWay,NET,Web,INDEX_KEY,x,RID2,y,NTP\n"
              "01,M001,1130525,093107,0,KB,Y,Y,11300000001X10109:00,,7,,Y\n");
    csv.close();
    // The name carries the class key 1130000000100, the person M001, and the date and time of the
    // record in the file above.
    QFile pic(pack + QStringLiteral("/PIC/1130000000100M00111305250931070KB.jpg"));
    ASSERT_TRUE(pic.open(QIODevice::WriteOnly));
    pic.write("jpeg");
    pic.close();
    // The archive is written next to the pack folder and not inside it, so it does not become part
    // of itself.
    ASSERT_TRUE(ZipFolder(db_.program.folder() + QStringLiteral("pack/11300000001"), QStringLiteral("."),
                          db_.program.folder() + QStringLiteral("records.zip")));
    QFile z(db_.program.folder() + QStringLiteral("records.zip"));
    ASSERT_TRUE(z.open(QIODevice::ReadOnly));
    zip_ = z.readAll();

    // Batch 00 makes the class key 1130000000100, the one used in the photograph's name and for
    // the lesson below.
    SeedClass({.Echelon = QStringLiteral("00"), .Course = QStringLiteral("行政程序法研習班")});
    ClassEditor editor;
    editor.show();
    ASSERT_TRUE(editor.activate());
    editor.clearQuery(); // the class has no dates: list every class
    editor.runQuery();
    ASSERT_EQ(editor.currentClass().CourseId, QStringLiteral("11300000001"));
    // Sets the token directly, which spares this test the walk through the check page.
    CheckToken() = QStringLiteral("tk1");
    Click(&editor, "recordDownloadButton");
    ASSERT_TRUE(waitFor([&] { return dialogs_.texts().contains(QStringLiteral("總共 匯入筆數：1 筆\n")); }))
        << dialogs_.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(
        QueryScalar(QStringLiteral("select INDEX_KEY from PSIO where IDNO = ?"), {QStringLiteral("M001")})
            .toString(),
        QStringLiteral("11300000001X10109:00"));
    // The photograph lands below the image folder set in the ini file, in a folder named after the
    // class number.
    EXPECT_TRUE(QFile::exists(db_.program.folder() +
                              QStringLiteral("img/11300000001/PIC/1130000000100M00111305250931070KB.jpg")));

    // A hostile archive (an entry that would land outside the download folder) is refused whole:
    // " unzip fail ", nothing is written outside, and nothing is merged (not the earlier download's
    // record file either).
    const QString hostile = db_.program.folder() + QStringLiteral("hostile.zip");
    {
        int err = 0;
        zip_t* za = zip_open(QFile::encodeName(hostile).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        ASSERT_NE(za, nullptr);
        // Static because libzip does not copy the buffer: it reads it only in zip_close(). The 0
        // passed with it means the library must not free it, and the length 5 leaves out the
        // terminating null.
        static const char data[] = "DOOR\n";
        // The first entry is an ordinary record file, so extracting entry by entry would have let
        // it through. The second climbs two folders up.
        for (const char* name : {"11300000001.csv", "../../outside.csv"})
            zip_file_add(za, name, zip_source_buffer(za, data, 5, 0), ZIP_FL_ENC_UTF_8);
        ASSERT_EQ(zip_close(za), 0);
    }
    QFile h(hostile);
    ASSERT_TRUE(h.open(QIODevice::ReadOnly));
    zip_ = h.readAll();
    // Cleared so that only the messages of the second download are compared.
    dialogs_.shown.clear();
    Click(&editor, "recordDownloadButton");
    ASSERT_TRUE(waitFor([&] { return dialogs_.texts().contains(QStringLiteral(" unzip fail ")); }))
        << dialogs_.texts().join(QLatin1Char('|')).toStdString();
    // The whole list is compared: an import count next to the failure message would mean that
    // something was merged.
    EXPECT_EQ(dialogs_.texts(), QStringList{QStringLiteral(" unzip fail ")});
    EXPECT_FALSE(QFile::exists(db_.program.folder() + QStringLiteral("img/outside.csv")));
    // The one record is from the first download.
    EXPECT_EQ(QueryScalar(QStringLiteral("select count(*) from PSIO")).toInt(), 1);

    // The lesson upload from the master station.
    ExecOrThrow(QStringLiteral(
                    "insert into Course (INDEX_KEY, CNo4, Subject, DateStart, TimeStart, TimeEnd, teacherID)"
                    " values (?, ?, ?, ?, ?, ?, ?)"),
                Con1(),
                {QStringLiteral("1130000000100"), QStringLiteral("X101"), QStringLiteral("行政程序法"),
                 QStringLiteral("2024/05/20"), QStringLiteral("09:00"), QStringLiteral("12:00"),
                 QStringLiteral("F223456789")});
    LessonEditor lessons;
    lessons.show();
    lessons.activate(QStringLiteral("1130000000100"));
    Click(&lessons, "uploadButton");
    ASSERT_TRUE(waitFor([&] { return dialogs_.texts().contains(QStringLiteral("資料成功上傳")); }))
        << dialogs_.texts().join(QLatin1Char('|')).toStdString();
    const auto seen = service_.seen();
    ASSERT_FALSE(seen.empty());
    // The upload is the last request recorded. It carries the 11-digit class number, without the
    // batch that the editor was activated with.
    EXPECT_EQ(seen.back().params.find("index_key")->second, "11300000001");
}

// Takes the evidence buttons in turn: the roll-call upload without and with a class, the full
// submission, and the marking of personnel records. The rows seeded for the roll call serve the
// later steps as well.
TEST_F(ServiceScreenTest, EvidenceButtonsSendTheClassInHand)
{
    // Set before the editor is made; the mark button is then expected not to be hidden.
    WriteIni(QStringLiteral("系統擴充"), QStringLiteral("系統擴充"), QStringLiteral("True"));
    CheckToken() = QStringLiteral("tk1");
    ClassEditor editor;
    editor.resize(980, 710);
    editor.show();
    ASSERT_TRUE(editor.activate());
    // Asks whether the button itself was hidden. isVisible() would also be false if the button
    // merely sat on a page not in front.
    EXPECT_FALSE(editor.findChild<QPushButton*>(QStringLiteral("markButton"))->isHidden());

    // No class yet: the roll-call upload sends nothing and says nothing.
    Click(&editor, "rollCallUploadButton");
    // That nothing is sent cannot be waited for, so the event loop runs for a fixed time and the
    // list must still be empty.
    QTest::qWait(300);
    EXPECT_TRUE(uploads().empty());
    EXPECT_EQ(dialogs_.texts(), QStringList());

    // The class in hand: its roll-call sheet is made and sent.
    SeedClass(OneDayClass(QStringLiteral("消防講習"), QStringLiteral("2024/06/01")));
    ExecOrThrow("insert into Course (INDEX_KEY, CNo4, Subject, DateStart, TimeStart, TimeEnd, Hours, R1)"
                " values ('1130000000101', 'X101', '法規', '2024/06/01', '09:00', '12:00', 3, '09:30')",
                Con1());
    ExecOrThrow(
        "insert into Booking (INDEX_KEY, ID, IDNO, NAME, JOBTYPE) values ('1130000000101', 'A123456789',"
        " 'A123456789', '甲', '學員')",
        Con1());
    // The record belongs to the lesson through its key: class number, code X101 and start 09:00.
    // The date 1130601 is 2024/06/01 counted from 1911, and 09:30 is the roll-call time set in the
    // lesson.
    ExecOrThrow("insert into PSIO (INDEX_KEY, IDNO, IODATE, IOTIME, IOTYPE, IOWay, DOOR, NTP) values"
                " ('11300000001X10109:00', 'A123456789', '1130601', '093000', '9', 'KB', '00', 'Y')",
                Con1());
    // The rows were written behind the editor, so it has to query again before it can have the
    // class in hand.
    editor.runQuery();
    editor.goToRow(0);
    // The upload asks which lesson is meant. The picker accepts OK only with a lesson chosen, so
    // the handler selects the first one.
    WhenModalOpens([](QWidget* picker) {
        picker->findChild<QComboBox*>(QStringLiteral("lessonCombo"))->setCurrentIndex(0);
        Click(picker, "okButton");
    });
    Click(&editor, "rollCallUploadButton");
    ASSERT_TRUE(waitFor([&] { return dialogs_.texts().contains(QStringLiteral("上傳完成")); }))
        << dialogs_.texts().join(QLatin1Char('|')).toStdString();
    auto seen = uploads();
    ASSERT_EQ(seen.size(), 1u);
    // The lesson key without its colon, the date and the weekday, a Saturday, make up the file
    // name.
    EXPECT_EQ(seen[0].files.find("uploadzip")->second.filename, "11300000001X1010900_1130601(六)點名.pdf");
    // A PDF file begins with these four characters, so the sheet was really made and not just
    // named.
    EXPECT_EQ(seen[0].files.find("uploadzip")->second.content.substr(0, 4), "%PDF");

    // "送件": the progress shows while it runs and is gone afterwards.
    dialogs_.shown.clear();
    Click(&editor, "sendButton");
    ASSERT_TRUE(waitFor([&] { return dialogs_.texts().contains(QStringLiteral("上傳完成")); }))
        << dialogs_.texts().join(QLatin1Char('|')).toStdString();
    seen = uploads();
    // The list still holds the roll-call sheet, so the submission is the second entry: one archive
    // named after the class number.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].files.find("uploadzip")->second.filename, "11300000001.zip");
    // The spreadsheet copies follow the upload, the screen answering meanwhile; then the line goes.
    ASSERT_TRUE(waitFor([&] {
        return editor.findChild<QLabel*>(QStringLiteral("classNoLabel"))->text() ==
               QStringLiteral("講習編號");
    }));
    EXPECT_FALSE(editor.findChild<QLabel*>(QStringLiteral("progressLabel"))->isVisible());
    editor.findChild<QTabWidget*>()->setCurrentIndex(1);
    SaveScreenshot(&editor, QStringLiteral("class-editor-evidence"));

    // The personnel records of the class's participants.
    ExecOrThrow("insert into PSPN (IDNO, NAME, STATUS) values ('A123456789', '甲', '')", Con1());
    dialogs_.shown.clear();
    Click(&editor, "markButton");
    // Read without waiting: the marking is done when the click returns.
    EXPECT_EQ(dialogs_.texts(), QStringList{"已註記人員基本資料 1 筆"});
    // The status was seeded empty, so the A was written by the button.
    EXPECT_EQ(QueryScalar("select STATUS from PSPN").toString(), QStringLiteral("A"));
}
} // namespace
