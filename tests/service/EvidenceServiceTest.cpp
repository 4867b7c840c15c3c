// The send and the record upload of a class against a real HTTPS service on loopback: what the
// service receives, the progress texts in order, the answers, and the failures that send nothing.
#include "HttpsService.h"
#include "TestSupport.h"
#include "ZipSupport.h"
#include "common/Files.h"
#include "common/IniFile.h"
#include "common/Sql.h"
#include "data/DataModule.h"
#include "records/ClassSeal.h"
#include "service/Evidence.h"
#include "service/ServiceActions.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QRegularExpression>
#include <QTimer>
#include <gtest/gtest.h>
#include <zip.h>

namespace
{
// The key is the class number followed by the two-digit batch, here 11300000001 + 01. Lessons,
// registrants and photograph names use the key, while clock records and the uploaded file names
// begin with the bare number.
const QString kClassNo = QStringLiteral("11300000001");
const QString kClassKey = QStringLiteral("1130000000101");

// Drives ServiceActions against a local HTTPS server whose answer each test can choose. A test
// seeds the database, starts an operation through run(), then checks the progress texts, the
// dialogs shown, and the requests the server recorded. steps_ and the dialogs pile up over several
// runs, so a test that runs more than once clears them itself.
class EvidenceServiceTest : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so the tests can rely on an open
    // database, a listening server and valid paths_.
    void SetUp() override
    {
        ASSERT_EQ(db_.error, QString());
        ASSERT_TRUE(service_.ok());
        auto& s = service_.server();
        // Answers for whatever follows the last slash, as long as it is not empty. The value is
        // the text "true", not a JSON boolean.
        s.Get(R"(/cco/sctstulist/getPkiStat/(.+))", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"checked":"true"})", "application/json");
        });
        // status_ and answer_ are read when the request arrives, so a test can change them between
        // two sends. The request is recorded before the answer is set, so a refused upload shows
        // up in seen() as well.
        s.Post("/cco/sctstulist/api/clszip", [this](const httplib::Request& r, httplib::Response& res) {
            service_.record(r);
            res.status = status_;
            res.set_content(answer_, "text/plain");
        });
        service_.start();
        // The same img folder goes to EvidencePathsOf below. The two must stay equal, or the tests
        // would look in other folders than the ones the operations are configured to use.
        WriteIni(QStringLiteral("Base"), QStringLiteral("ImageFileLocationPath"),
                 db_.program.folder() + QStringLiteral("img"));
        WriteIni(QStringLiteral("Base"), QStringLiteral("影像子目錄分類依據"), QStringLiteral("課程編號"));
        WriteIni(QStringLiteral("Base"), QStringLiteral("簽到退識別儲存種類"), QStringLiteral("身分證字號"));
        paths_ = EvidencePathsOf(db_.program.folder() + QStringLiteral("img"), kClassNo);
        // The actions object takes the client in its constructor and becomes its QObject parent
        // right after, so the client is deleted along with actions_. client_ is only a borrowed
        // pointer and must not be deleted here.
        client_ = new ServiceClient({service_.baseUrl(), QStringLiteral("X001"), service_.caFile(), 10000});
        actions_ = std::make_unique<ServiceActions>(client_, nullptr);
        client_->setParent(actions_.get());
        // The upload is expected to carry this value in its token field, which the first test
        // checks.
        CheckToken() = QStringLiteral("tk1");
    }

    // A one-day class with one lesson, a trainee with a check-in and a check-out (and their
    // photographs), and a clock log that went back once.
    void seedClass()
    {
        ClassSeed c = OneDayClass();
        // Has to be the number that kClassKey begins with, or the lesson and the registrant below
        // would belong to no seeded class.
        c.CourseId = kClassNo;
        SeedClass(c);
        ExecOrThrow(
            "insert into Course (INDEX_KEY, CNo4, Subject, CNo2, DateStart, TimeStart, TimeEnd, Hours)"
            " values (?, 'X101', '法規', '必修', '2024/01/05', '09:00', '12:00', 3)",
            Con1(), {kClassKey});
        ExecOrThrow("insert into Booking (INDEX_KEY, ID, IDNO, NAME, JOBTYPE) values (?, 'A123456789',"
                    " 'A123456789', '甲', '學員')",
                    Con1(), {kClassKey});
        // The two times fall exactly on the lesson's start and end, 09:00 and 12:00. Type 0 with
        // door 00 is the check-in, type 1 with door 02 the check-out.
        for (const auto& [time, type, door] :
             {std::tuple{"090000", "0", "00"}, std::tuple{"120000", "1", "02"}}) {
            // A clock record is keyed by class number, lesson code and start time (11300000001 +
            // X101 + 09:00), not by kClassKey. Its date counts years from 1911: 1130105 is 113 +
            // 1911 = 2024, so 2024/01/05, the day of the lesson.
            ExecOrThrow("insert into PSIO (INDEX_KEY, IDNO, IODATE, IOTIME, IOTYPE, IOWay, DOOR, NTP) values"
                        " (?, 'A123456789', '1130105', ?, ?, 'KB', ?, 'Y')",
                        Con1(),
                        {kClassNo + QStringLiteral("X10109:00"), QString::fromLatin1(time),
                         QString::fromLatin1(type), QString::fromLatin1(door)});
            // The name joins class key, ID, date, time, type and the record's IOWay, so the
            // check-in's photograph ends in 11301050900000KB.jpg. The fields have to match the
            // record inserted above, since the package listings expect these exact names.
            write(paths_.photoFolder + QLatin1Char('/') + kClassKey + QStringLiteral("A1234567891130105") +
                      QLatin1String(time) + QLatin1String(type) + QStringLiteral("KB.jpg"),
                  "jpeg");
        }
        // The third entry, 08:59:59, is inserted after 09:00:00, which makes the log step back by
        // one second.
        for (const char* s : {"240105080000", "240105090000", "240105085959"})
            ExecOrThrow("insert into TimeLog (TimeStr, STATUS) values (?, 'STOK')", Con1(),
                        {QString::fromLatin1(s)});
    }
    // Creates missing parent folders and replaces a file that is already there. A failed ASSERT
    // leaves only this helper: the test is marked as failed, but its body goes on.
    static void write(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // Runs an operation to its end; false when it never ended.
    bool run(const std::function<void(ServiceActions::Step, ServiceActions::Sent, ServiceActions::Done)>& op)
    {
        QEventLoop loop;
        bool ended = false;
        // Progress texts are appended, while sent_ and uploaded_ hold only the latest values.
        // After an upload sent_ is therefore the last progress pair.
        op([this](const QString& s) { steps_ << s; },
           [this](qint64 sent, qint64 total) {
               sent_ = {sent, total};
           },
           [&](bool uploaded) {
               uploaded_ = uploaded;
               ended = true;
               loop.quit();
           });
        // An operation may call done before it returns, as a refused one does. Quitting a loop
        // that is not yet running has no effect, so without this check such a case would sit in
        // exec() until the timer fires.
        if (!ended) {
            QTimer::singleShot(20000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        // Tells only that done was called. Whether the upload succeeded is in uploaded_, so a
        // failed send still returns true here.
        return ended;
    }
    // The file the service received, saved for reading.
    QString received()
    {
        // Looks at the latest request only and gives an empty path when there was none or it
        // carried no uploadzip file. The prefix received- keeps the saved copy apart from the
        // program's own package.
        const auto seen = service_.seen();
        if (seen.empty()) return {};
        const auto& files = seen.back().files;
        const auto it = files.find("uploadzip");
        if (it == files.end()) return {};
        const QString path =
            db_.program.folder() + QStringLiteral("received-") + QString::fromStdString(it->second.filename);
        write(path, QByteArray::fromStdString(it->second.content));
        return path;
    }

    // Members are destroyed in reverse order, so actions_ and its client go before the server, and
    // the database goes last. dialogs_ refers into db_ and must stay declared after it.
    TestDatabase db_{Engine::Sqlite};
    ScriptedDialogs& dialogs_ = db_.program.dialogs;
    HttpsService service_;
    ServiceClient* client_ = nullptr;
    std::unique_ptr<ServiceActions> actions_;
    EvidencePaths paths_;
    int status_ = 200;
    std::string answer_ = "OK";
    QStringList steps_;
    QPair<qint64, qint64> sent_;
    bool uploaded_ = false;
};

// The stray text file put in the work folder first must turn up in the package, which shows that
// the folder is packed as it stands and not from a list of known names.
TEST_F(EvidenceServiceTest, SendPacksTheWholeWorkFolderWithItsManifest)
{
    seedClass();
    write(paths_.workFolder + QStringLiteral("/舊檔.txt"), "from an earlier run");
    ASSERT_TRUE(run([this](auto step, auto sent, auto done) {
        actions_->sendEvidence(kClassNo, kClassKey, step, sent, done);
    }));
    // The spreadsheet copies, which the agency does not take, are written after the upload.
    EXPECT_EQ(steps_, (QStringList{"產出簽到退紀錄", "產出課程明細紀錄", "產出各課程核可時數",
                                   "產出各學員核可時數", "時間戳記檢核", "資料壓縮中...", "資料上傳中...",
                                   "Excel 副本寫入中 0/4", "Excel 副本寫入中 1/4", "Excel 副本寫入中 2/4",
                                   "Excel 副本寫入中 3/4", "Excel 副本寫入中 4/4"}));
    for (const char* name : {"11300000001.xlsx", "11300000001_Course.xlsx", "11300000001_HoursPerCourse.xlsx",
                             "11300000001_PermitHours.xlsx"})
        EXPECT_TRUE(
            QFileInfo::exists(DataModule::exportFolder(kClassNo) + QLatin1Char('/') + QLatin1String(name)))
            << name;
    EXPECT_TRUE(uploaded_);
    EXPECT_EQ(dialogs_.texts(), QStringList{"OK"});
    // The total is checked first because a pair of 0 and 0 would also pass the comparison below.
    EXPECT_GT(sent_.second, 0);
    EXPECT_EQ(sent_.first, sent_.second);

    const auto seen = service_.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].files.find("clssno")->second.content, "11300000001");
    EXPECT_EQ(seen[0].files.find("token")->second.content, "tk1");
    const QString got = received();
    EXPECT_EQ(QFileInfo(got).fileName(), QStringLiteral("received-11300000001.zip"));
    const QString pic = QStringLiteral("PIC/") + kClassKey + QStringLiteral("A1234567891130105");
    // The whole listing is compared, so one extra entry fails the test. A first send has no
    // Corrections file, no .xlsx copy is packed, and PDF/ is there although it is empty.
    EXPECT_EQ(
        ZipEntries(got),
        (QStringList{"11300000001.csv", "11300000001_AuditTrail.txt", "11300000001_Course.csv",
                     "11300000001_HoursPerCourse.csv", "11300000001_Manifest.txt",
                     "11300000001_PermitHours.csv", "11300000001_RecordHashes.txt", "11300000001_TimeErr.txt",
                     "PDF/", "PIC/", pic + "0900000KB.jpg", pic + "1200001KB.jpg", "舊檔.txt"}));
    const EvidenceCheck check = VerifyEvidence(got);
    EXPECT_TRUE(check.ok) << check.lines.join(' ').toStdString();
}

// A send the service takes seals the class; a correction then needs its reason, and the next
// send shows and packs what changed since, which the package's check counts.
TEST_F(EvidenceServiceTest, ASentClassIsSealedAndTheNextSendListsWhatChanged)
{
    seedClass();
    // Clears the texts before each send, so the checks that follow see the messages of that send
    // alone.
    const auto send = [this] {
        steps_.clear();
        dialogs_.shown.clear();
        return run([this](auto step, auto sent, auto done) {
            actions_->sendEvidence(kClassNo, kClassKey, step, sent, done);
        });
    };
    // Refused by the service: not sealed.
    status_ = 500;
    ASSERT_TRUE(send());
    EXPECT_FALSE(uploaded_);
    EXPECT_FALSE(SealOf(kClassNo).sealed());
    status_ = 200;
    ASSERT_TRUE(send());
    ASSERT_TRUE(uploaded_);
    // Kept for later: its sealedAt appears in the correction list and the manifest, and its rid
    // must be lower than that of the next seal.
    const ClassSealRow first = SealOf(kClassNo);
    ASSERT_TRUE(first.sealed());
    EXPECT_FALSE(ZipEntries(received()).contains(QStringLiteral("11300000001_Corrections.txt")));

    // The lowest RID is the check-in, the first record seeded, hence the 09:00:00 in the expected
    // text below.
    const int rid = QueryScalar(QStringLiteral("select min(RID) from PSIO")).toInt();
    // The same update is tried twice. Without a SealedChange it throws, and with one that carries
    // a reason it goes through and is listed in the next send.
    EXPECT_THROW(UpdateRecordAudited(rid, {{QStringLiteral("IOTIME"), QStringLiteral("091000")}}), DbError);
    const SealedChange authority{QString(), QStringLiteral("刷卡機時間錯誤")};
    UpdateRecordAudited(rid, {{QStringLiteral("IOTIME"), QStringLiteral("091000")}}, &authority);
    ASSERT_TRUE(send());
    ASSERT_TRUE(uploaded_);
    const QString header = QStringLiteral("講習 11300000001 自 %1 送件後的更正：1 筆").arg(first.sealedAt);
    // The list of changes is shown first, on top of the single message that a send without changes
    // gives.
    ASSERT_EQ(dialogs_.texts().size(), 2);
    EXPECT_TRUE(dialogs_.texts()[0].startsWith(header + QLatin1Char('\n')))
        << dialogs_.texts()[0].toStdString();
    EXPECT_TRUE(dialogs_.texts()[0].endsWith(QStringLiteral("時間 09:00:00 → 09:10:00 原因：刷卡機時間錯誤")))
        << dialogs_.texts()[0].toStdString();
    const QString got = received();
    EXPECT_TRUE(ZipEntries(got).contains(QStringLiteral("11300000001_Corrections.txt")));
    const EvidenceCheck check = VerifyEvidence(got);
    EXPECT_TRUE(check.ok) << check.lines.join('|').toStdString();
    QFile manifest(paths_.manifestFile);
    ASSERT_TRUE(manifest.open(QIODevice::ReadOnly));
    EXPECT_TRUE(manifest.readAll().contains(
        QStringLiteral("\nchanges since the last send (%1): 1\n").arg(first.sealedAt).toUtf8()));
    // Sealed again: the one after it has nothing to list yet.
    const ClassSealRow second = SealOf(kClassNo);
    EXPECT_GT(second.rid, first.rid);
    // Changes are counted from the newest seal, so the correction already sent is not listed a
    // second time.
    EXPECT_TRUE(ChangesAfter(second).isEmpty());
}

TEST_F(EvidenceServiceTest, SendStopsWithoutUploadingWhenReportsOrPackFail)
{
    seedClass();
    // The package cannot be put in place: a folder holds its name.
    write(paths_.evidenceZip + QStringLiteral("/in the way"), "");
    ASSERT_TRUE(run([this](auto step, auto sent, auto done) {
        actions_->sendEvidence(kClassNo, kClassKey, step, sent, done);
    }));
    EXPECT_FALSE(uploaded_);
    // Packing is the last step reported, so the upload step was never announced.
    EXPECT_EQ(steps_.last(), QStringLiteral("資料壓縮中..."));
    EXPECT_EQ(dialogs_.texts(),
              QStringList{QStringLiteral("資料壓縮失敗，未上傳任何檔案：") + paths_.evidenceZip});
    EXPECT_TRUE(service_.seen().empty());

    // Reports that cannot be made (a class name longer than the detail's subject column for a
    // class without lessons): nothing is packed or sent.
    QDir(paths_.evidenceZip).removeRecursively();
    ExecOrThrow("delete from Course", Con1());
    // The records move from lesson code X101 to 0001 because the lessons were just deleted. The
    // 60-character class name set next is what makes the report fail.
    ExecOrThrow("update PSIO set INDEX_KEY = ?", Con1(), {kClassNo + QStringLiteral("000109:00")});
    ExecOrThrow("update Courses set Course = ?", Con1(), {QString(60, QChar(0x8B1B))});
    steps_.clear();
    dialogs_.shown.clear();
    ASSERT_TRUE(run([this](auto step, auto sent, auto done) {
        actions_->sendEvidence(kClassNo, kClassKey, step, sent, done);
    }));
    EXPECT_FALSE(uploaded_);
    // The first two reports are still made. The run stops at the third, before the packing step.
    EXPECT_EQ(steps_.last(), QStringLiteral("產出各課程核可時數"));
    EXPECT_EQ(dialogs_.texts().size(), 1);
    EXPECT_FALSE(QFile::exists(paths_.evidenceZip));
    EXPECT_TRUE(service_.seen().empty());
}

TEST_F(EvidenceServiceTest, RecordUploadSendsThePackageOrSaysThereIsNothing)
{
    appState().StationNo = QStringLiteral("01");
    // Nothing is seeded yet, so the export counts 0 records and ends without a request.
    ASSERT_TRUE(run([this](auto step, auto sent, auto done) {
        actions_->uploadRecords(kClassNo, kClassKey, step, sent, done);
    }));
    EXPECT_EQ(dialogs_.texts(), QStringList{QStringLiteral("匯出檔案 資料筆數:0")});
    EXPECT_TRUE(service_.seen().empty());

    seedClass();
    dialogs_.shown.clear();
    steps_.clear();
    ASSERT_TRUE(run([this](auto step, auto sent, auto done) {
        actions_->uploadRecords(kClassNo, kClassKey, step, sent, done);
    }));
    EXPECT_EQ(steps_, (QStringList{"產出簽到退紀錄", "資料上傳中..."}));
    // The package is built in a folder of its own below the upload folder, then removed.
    ASSERT_EQ(dialogs_.texts().size(), 2);
    // The folder is escaped because a path may hold characters with a meaning in a pattern. \w+
    // stands for the part of the build folder's name that differs from run to run, and the final 2
    // counts the check-in and the check-out.
    const QRegularExpression built(QStringLiteral("^匯出檔案") +
                                   QRegularExpression::escape(QDir::toNativeSeparators(paths_.uploadFolder)) +
                                   QStringLiteral("/11300000001-\\w+/11300000001\\.csv 資料筆數:2$"));
    EXPECT_TRUE(built.match(dialogs_.texts()[0]).hasMatch()) << dialogs_.texts()[0].toStdString();
    EXPECT_EQ(dialogs_.texts()[1], QStringLiteral("OK"));
    EXPECT_EQ(QDir(paths_.uploadFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
    const QString got = received();
    const QString pic = QStringLiteral("Pic/") + kClassKey + QStringLiteral("A1234567891130105");
    // This package holds just the records and photographs, without manifest or reports, and its
    // folder is spelled Pic/ where the send uses PIC/.
    EXPECT_EQ(ZipEntries(got),
              (QStringList{"11300000001.csv", "Pic/", pic + "0900000KB.jpg", pic + "1200001KB.jpg"}));

    // No class: the message, nothing asked, and the operation ended (the screen's progress goes).
    dialogs_.shown.clear();
    // A list rather than a flag, so that a second call of done would be noticed. The operations
    // are called without run(), which means done has to come before they return. A number of
    // blanks only counts as no class.
    QList<bool> ended;
    const auto done = [&](bool uploaded) { ended << uploaded; };
    actions_->uploadRecords(QString(), QString(), {}, {}, done);
    actions_->sendEvidence(QStringLiteral(" "), QString(), {}, {}, done);
    EXPECT_EQ(dialogs_.texts(), (QStringList{"尚未選定講習", "尚未選定講習"}));
    EXPECT_EQ(ended, (QList<bool>{false, false}));
}

TEST_F(EvidenceServiceTest, AnswersOfTheService)
{
    // uploadEvidence sends the file that lies at this path, so a few bytes are enough and no
    // report has to be made first.
    write(paths_.evidenceZip, "PK package");
    // A 200 counts as uploaded only when it has a body, which is then shown. The 404 and 500 cases
    // have texts of their own without the body, and 403 shows nothing but still ends the operation
    // with false.
    const struct {
        int status;
        const char* body;
        bool uploaded;
        QStringList shown;
    } cases[] = {{200, "上傳成功", true, {"上傳成功"}},
                 {200, "", false, {"上傳資料時發生錯誤!!"}},
                 {404, "not here", false, {"發生錯誤 : "}},
                 {500, "boom", false, {"發生錯誤:"}},
                 {403, "no", false, {}}};
    for (const auto& c : cases) {
        status_ = c.status;
        answer_ = c.body;
        dialogs_.shown.clear();
        actions_->setMarker(UploadMarker::Send);
        ASSERT_TRUE(run([this](auto, auto sent, auto done) {
            actions_->uploadEvidence(kClassNo, QString(), sent, done);
        }));
        EXPECT_EQ(uploaded_, c.uploaded) << c.status;
        EXPECT_EQ(dialogs_.texts(), c.shown) << c.status;
    }
}
// A class number that would climb out of the image folder reaches no folder: the send, the
// record upload and the record download are refused before any path is built, and the data
// folder, the working database and another class's photograph stay as they were.
TEST_F(EvidenceServiceTest, ClassNumbersThatLeaveTheirFolderAreRefused)
{
    seedClass();
    const QString sentinel = db_.program.dataFolder() + QStringLiteral("/sentinel.txt");
    write(sentinel, "keep");
    const QString otherPhoto = db_.program.folder() + QStringLiteral("img/11300000002/PIC/other.jpg");
    write(otherPhoto, "other class");
    const QString database = db_.program.dataFolder() + QStringLiteral("/Quendra.mdb");
    ASSERT_TRUE(QFile::exists(database));
    // The numbers cover one and two levels up, both kinds of slash, and an absolute path.
    for (const char* bad : {"..", "../..", "a/b", "a\\b", "/tmp/x"}) {
        const QString n = QString::fromUtf8(bad);
        dialogs_.shown.clear();
        // A refusal must still call done, or run() would wait for its timer and return false.
        ASSERT_TRUE(run([&](auto step, auto sent, auto done) {
            actions_->sendEvidence(n, kClassKey, step, sent, done);
        }));
        ASSERT_TRUE(run([&](auto step, auto sent, auto done) {
            actions_->uploadRecords(n, kClassKey, step, sent, done);
        }));
        bool merged = false;
        actions_->downloadRecords(
            n, kClassKey, [](const QString&) {}, [&merged](const MergeOutcome&) { merged = true; });
        // The callback of the download is not called when the number is refused, unlike done in
        // the two uploads.
        EXPECT_FALSE(merged);
        // One message from each of the three operations, in the order of the calls.
        EXPECT_EQ(dialogs_.texts(),
                  (QStringList{ClassNumberMessage(n), ClassNumberMessage(n), ClassNumberMessage(n)}))
            << bad;
        EXPECT_FALSE(uploaded_);
    }
    EXPECT_TRUE(service_.seen().empty());
    EXPECT_TRUE(QFile::exists(sentinel));
    EXPECT_TRUE(QFile::exists(otherPhoto));
    EXPECT_TRUE(QFile::exists(database));
    EXPECT_EQ(QueryScalar(QStringLiteral("select count(*) from PSIO")).toInt(), 2);
}
} // namespace
