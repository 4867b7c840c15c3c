// Every file the program writes, written on a disk that forgets at a power cut what was not made
// durable, with the cut at every moment (or, for long writes, at many moments) of the write: the
// file that comes back is the old one whole or the new one whole, never torn, never missing when
// there was one; and once the writer has said it is done, it is the new one.
#include "ForgetfulDisk.h"
#include "TestSupport.h"
#include "UpdateService.h"
#include "admin/Installation.h"
#include "admin/UpdateClient.h"
#include "admin/UpdateRules.h"
#include "common/AppState.h"
#include "common/Files.h"
#include "common/IniFile.h"
#include "common/Settings.h"
#include "common/Sql.h"
#include "data/Backup.h"
#include "reports/ReportPainter.h"
#include "service/Evidence.h"
#include "station/CheckIn.h"

#include <QDir>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>

namespace
{
// A file that cannot be opened gives nullopt and an empty file gives empty bytes. The two must
// stay apart, because a file cut down to nothing is torn, not missing.
std::optional<QByteArray> contentOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    return f.readAll();
}

// Text for the failure messages: the size tells a short file from a whole one, and the first 40
// bytes as hex tell old from new.
QString shown(const std::optional<QByteArray>& bytes)
{
    if (!bytes) return QStringLiteral("(missing)");
    return QStringLiteral("%1 bytes: ").arg(bytes->size()) + QString::fromLatin1(bytes->left(40).toHex());
}

// A whole archive: its local header first and its end record last (a torn one has no end).
bool wholeZip(const QByteArray& b)
{
    // The end record is 22 bytes long when the archive has no comment, so its signature is looked
    // for exactly there: in 1000 bytes, at offset 978. An archive with a trailing comment would
    // count as torn.
    return b.startsWith("PK\x03\x04") && b.size() >= 22 && b.mid(b.size() - 22, 4) == "PK\x05\x06";
}

// One kind of file: the state before (the old files), the write, and what may come back.
struct Writer {
    // Names the case in failure messages and is also its folder on the disk, so it must be usable
    // as a folder name.
    const char* what;
    QString target;                                     // relative to the writer's folder
    std::function<void(const QString& folder)> prepare; // the old state
    std::function<bool(const QString& folder)> write;   // true when the writer said it was done
    // The new file whole. Unset: the bytes the write gave when no power was cut.
    std::function<bool(const QByteArray&)> isNew = {};
    // Run after the power came back, as the program does at its start (the install copier's recovery).
    std::function<void(const QString& folder)> restart = {};
};

// Holds the forgetful disk and a test database, both made anew for each test. A test lists its
// writers and hands them one by one to cutEverywhere(), which does the cutting and the judging.
class PowerCutTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A machine without the disk fails the test unless the variable says that this is
        // accepted. That way the power cuts are not left untested unnoticed.
        if (!disk_.ok()) {
            if (qEnvironmentVariableIsSet("PRESVO_ALLOW_NO_FUSE")) GTEST_SKIP() << disk_.why().toStdString();
            FAIL() << disk_.why().toStdString();
        }
        ASSERT_EQ(db_.error, QString());
    }

    QString folderOf(const Writer& w) const
    {
        return disk_.root() + QLatin1Char('/') + QLatin1String(w.what);
    }

    // Brings back the old state before a write. The disk is revived first because the round before
    // may have left it cut, and settled last so that the old files are durable: whatever is then
    // lost at the cut belongs to the write under test.
    void reset(const Writer& w)
    {
        ASSERT_TRUE(disk_.revive());
        QDir(folderOf(w)).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folderOf(w)));
        w.prepare(folderOf(w));
        ASSERT_TRUE(disk_.settle());
    }

    // The moments of the cut: every change of a short write, an even spread over a long one.
    static QList<int> moments(int changes)
    {
        // 45 changes give step 1 and the 46 moments 0 to 45. 200 changes give step 3: 0, 3, up to
        // 198, and then 200. Moment 0 is a cut before anything has reached the disk.
        QList<int> at;
        const int step = std::max(1, changes / 60);
        for (int k = 0; k <= changes; k += step)
            at << k;
        // The step may jump over the last change, yet the cut after all of them is needed: there
        // the whole write has reached the disk and only its durability is in question.
        if (at.last() != changes) at << changes;
        return at;
    }

    // Writes once without a cut to learn the number of changes and the new content, then repeats
    // the write from the same old state for each chosen moment, cuts, revives and compares what
    // came back.
    void cutEverywhere(const Writer& w)
    {
        SCOPED_TRACE(w.what);
        const QString path = folderOf(w) + QLatin1Char('/') + w.target;
        reset(w);
        // Stays nullopt when prepare makes no target. A missing file is then a rightful result of
        // an unfinished write.
        const std::optional<QByteArray> old = contentOf(path);
        ASSERT_TRUE(w.write(folderOf(w))) << "the write fails on the disk itself";
        const int changes = disk_.changes();
        const std::optional<QByteArray> written = contentOf(path);
        ASSERT_TRUE(written.has_value());
        // Comparing bytes works only for writers that give the same file each time. Those whose
        // output differs from run to run must bring their own isNew.
        const auto isNew = w.isNew ? w.isNew : [&](const QByteArray& b) { return b == *written; };
        // Tries the test on the uncut result first, so that an isNew which refuses a good file is
        // found here and not blamed on a cut.
        ASSERT_TRUE(isNew(*written));
        for (const int k : moments(changes)) {
            reset(w);
            // The cut is armed before the write begins and falls in the middle of it, so the
            // writer may answer either way.
            ASSERT_TRUE(disk_.cutAfter(k));
            const bool done = w.write(folderOf(w));
            ASSERT_TRUE(disk_.cut());
            ASSERT_TRUE(disk_.revive());
            // Recovery runs before the file is read, because an interrupted install may be
            // finished or undone only at the next start.
            if (w.restart) w.restart(folderOf(w));
            const std::optional<QByteArray> back = contentOf(path);
            const bool whole = back && isNew(*back);
            // A writer that said it was done has promised the new file, so the old one is a
            // failure here. Without that promise old and new are both right, and anything else is
            // torn or lost.
            if (done)
                EXPECT_TRUE(whole) << "said done, then cut after " << k << " of " << changes
                                   << " changes: " << shown(back).toStdString();
            else
                EXPECT_TRUE(whole || back == old)
                    << "cut after " << k << " of " << changes << " changes: " << shown(back).toStdString()
                    << " (old " << shown(old).toStdString() << ")";
        }
    }

    // Makes the folders on the way and writes plainly, without care for a power cut: reset()
    // settles the disk afterwards.
    static void put(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    TestDatabase db_{Engine::Sqlite};
    ForgetfulDisk disk_;
};

TEST_F(PowerCutTest, TextFilesSettingsPhotographsAndKeys)
{
    // The photograph writer holds this state by reference and changes it in each round, so it must
    // outlive the list of writers.
    StationState st;
    st.classKey = QStringLiteral("1130000000101");
    st.photoSubPathRule = QStringLiteral("年月");
    // The name is put together from the class key, the ID A123456789, the date 1130105, the time
    // 090703, then 0 and KB, the same values that are handed to TakePhotograph below. The folder
    // 11301 is the year and month of that date.
    const QString photoName = QStringLiteral("1130000000101A1234567891130105090703"
                                             "0KB.jpg");
    const Writer writers[] = {
        {"settings", QStringLiteral("Presvo.ini"),
         [](const QString& f) { put(f + QStringLiteral("/Presvo.ini"), "[Base]\r\nComputerNo=01\r\n"); },
         [](const QString& f) {
             return IniFile(f + QStringLiteral("/Presvo.ini"))
                 .write(QStringLiteral("Base"), QStringLiteral("ComputerNo"), QStringLiteral("05"));
         }},
        // A packaged installation's two kinds: a clerk's own choices and (as root) the machine's.
        {"desk settings", QStringLiteral("desk/Presvo.ini"),
         [](const QString& f) {
             put(f + QStringLiteral("/desk/Presvo.ini"), "[Base]\r\n手動成功音效=True\r\n");
         },
         [](const QString& f) {
             // The application state is shared by the whole process. It is copied, pointed at this
             // writer's folders for one call and put back, so that the next writers and the
             // database find it unchanged.
             const AppState was = appState();
             appState().SettingsFolder = f + QStringLiteral("/etc/");
             appState().DeskSettingsFolder = f + QStringLiteral("/desk/");
             const bool done = WriteSetting(QStringLiteral("Base"), QStringLiteral("手動成功音效"),
                                            QStringLiteral("False"));
             appState() = was;
             return done;
         }},
        {"machine settings", QStringLiteral("etc/Presvo.ini"),
         [](const QString& f) { put(f + QStringLiteral("/etc/Presvo.ini"), "[Base]\r\nNetDBHost=db1\r\n"); },
         [](const QString& f) {
             const AppState was = appState();
             appState().SettingsFolder = f + QStringLiteral("/etc/");
             appState().DeskSettingsFolder = f + QStringLiteral("/desk/");
             // Root writes the machine's; as anyone else the same file is written by IniFile alike.
             const bool done =
                 ::geteuid() == 0
                     ? WriteSetting(QStringLiteral("Base"), QStringLiteral("NetDBHost"),
                                    QStringLiteral("db2"))
                     : IniFile(f + QStringLiteral("/etc/Presvo.ini"))
                           .write(QStringLiteral("Base"), QStringLiteral("NetDBHost"), QStringLiteral("db2"));
             appState() = was;
             return done;
         }},
        {"csv", QStringLiteral("a.csv"),
         [](const QString& f) { put(f + QStringLiteral("/a.csv"), "old,table\r\n"); },
         [](const QString& f) {
             return WriteCsvFile(f + QStringLiteral("/a.csv"),
                                 {QStringLiteral("身分證號"), QStringLiteral("時數")},
                                 {{QStringLiteral("A123456789"), QStringLiteral("3")}}, QStringLiteral(","));
         }},
        {"photograph", QStringLiteral("11301/") + photoName, [](const QString&) {},
         [&st](const QString& f) {
             // The writer's folder is emptied before each round, so the subfolder remembered from
             // the last photograph is cleared along with setting the path.
             st.imgPath = f;
             st.photoSubPath.clear();
             // The bytes need not be a picture, since only their wholeness is compared. A returned
             // name that is not empty counts as done.
             const QByteArray jpeg(5000, 'j');
             return !TakePhotograph(
                         st, [&](int) { return jpeg; }, QStringLiteral("A123456789"),
                         QStringLiteral("1130105"), QStringLiteral("090703"), QStringLiteral("0"),
                         QStringLiteral("KB"), nullptr)
                         .isEmpty();
         }},
        // The working database and the journal made from the template, a downloaded photograph
        // merged into the class's: one new copy.
        {"copy", QStringLiteral("Quendra.mdb"), [](const QString&) {},
         [](const QString& f) {
             return CopyDurablyNew(QStringLiteral(PRESVO_STAGE_DIR "/SampleQuendra.mdb"),
                                   f + QStringLiteral("/Quendra.mdb"));
         }},
        {"key", QStringLiteral("publisher.key"), [](const QString&) {},
         [](const QString& f) {
             QString publicKey;
             return WriteSigningKeyPair(f + QStringLiteral("/publisher.key"), &publicKey).isEmpty();
         },
         [](const QByteArray& b) {
             // Each run makes another key, so only the form can be checked: 64 bytes are 88
             // characters in base64, and one line end makes 89. A file cut short fails on its
             // size.
             return b.size() == 89 && QByteArray::fromBase64(b.trimmed()).size() == 64;
         }},
    };
    for (const Writer& w : writers)
        cutEverywhere(w);
}

TEST_F(PowerCutTest, BackupsPackagesAndSheets)
{
    const QString insert =
        QStringLiteral("insert into PSIO (INDEX_KEY, IDNO, IODATE, IOTIME, IOTYPE, IOWay)"
                       " values ('11300000001X10109:00', ?, '1130105', '090000', '0', 'KB')");
    // The IDs run from A000000000 to A000000299. The record package below must count exactly these
    // 300, so both numbers change together.
    for (int i = 0; i < 300; ++i)
        ExecOrThrow(insert, Con1(), {QStringLiteral("A%1").arg(i, 9, 10, QLatin1Char('0'))});
    const auto evidenceOf = [](const QString& f) {
        return EvidencePathsOf(f + QStringLiteral("/img"), "11300000001");
    };
    const Writer writers[] = {
        {"backup", QStringLiteral("backup.mdb"),
         [](const QString& f) { put(f + QStringLiteral("/backup.mdb"), "the older backup"); },
         [](const QString& f) {
             // The writers here answer with an error text, and an empty one means done. The older
             // backup is plain text, so it cannot pass for a database in the check that follows.
             const QString e = BackupWorkingDatabase(f + QStringLiteral("/backup.mdb"));
             return e.isEmpty();
         },
         [](const QByteArray& b) { return b.startsWith("SQLite format 3") && b.size() > 4096; }},
        {"evidence", QStringLiteral("img/ZIP/11300000001.zip"),
         [&](const QString& f) {
             // The work folder holds what is to be packed. The earlier package is deliberately no
             // zip, so wholeZip() tells old from new.
             const EvidencePaths p = evidenceOf(f);
             put(p.workFolder + QStringLiteral("/N_Manifest.txt"), QByteArray(3000, 'm'));
             put(p.workFolder + QStringLiteral("/Pic/a.jpg"), QByteArray(20000, 'p'));
             put(p.evidenceZip, "the package sent before");
         },
         [&](const QString& f) { return PackEvidence(evidenceOf(f)).isEmpty(); },
         // The entries carry the files' times, which the next round's files have anew.
         [](const QByteArray& b) {
             // Entry names stand uncompressed in a zip's headers, so a plain search finds them.
             return wholeZip(b) && b.contains("N_Manifest.txt") && b.contains("Pic/a.jpg");
         }},
        {"records", QStringLiteral("img/upperload/11300000001.zip"),
         [&](const QString& f) { put(evidenceOf(f).recordZip, "the record package before"); },
         [&](const QString& f) {
             const RecordPackage p =
                 BuildRecordPackage(evidenceOf(f), QStringLiteral("1130000000101"), QStringLiteral("01"));
             // Done means more than no error: a package that left out some of the seeded records
             // would not count.
             return p.error.isEmpty() && p.count == 300;
         },
         [](const QByteArray& b) { return wholeZip(b) && b.contains("11300000001.csv"); }},
        {"sheet", QStringLiteral("sheet.pdf"),
         [](const QString& f) { put(f + QStringLiteral("/sheet.pdf"), "%PDF the sheet before"); },
         [](const QString& f) {
             // An empty report is enough for a complete PDF. The sheet before begins with "%PDF"
             // but lacks the dash, so the check for "%PDF-" does not take it for the new one.
             return reports::WriteReportPdf(reports::BandedReport{}, f + QStringLiteral("/sheet.pdf"))
                 .isEmpty();
         },
         [](const QByteArray& b) { return b.startsWith("%PDF-") && b.trimmed().endsWith("%%EOF"); }},
    };
    for (const Writer& w : writers)
        cutEverywhere(w);
}

TEST_F(PowerCutTest, DownloadsAndTheInstallation)
{
    UpdateService service;
    ASSERT_TRUE(service.ok());
    // The package is filled once and published once, so every round downloads the same bytes and
    // the plain comparison with the uncut run holds.
    QByteArray package(300000, Qt::Uninitialized);
    for (char& c : package)
        c = char(QRandomGenerator::global()->bounded(256));
    service.publish(QStringLiteral("PresvoUpdate.zip"), {200, package});
    UpdateClient client(UpdateClient::Style::Updater, service.caFile());
    const QString oldProgram = QStringLiteral("old program"), oldTemplate = QStringLiteral("old template");
    const Writer writers[] = {
        {"download", QStringLiteral("PresvoUpdate.zip"),
         [](const QString& f) { put(f + QStringLiteral("/PresvoUpdate.zip"), "an earlier download"); },
         [&](const QString& f) {
             // The answer comes through the callback, so the writer waits for it. No answer by the
             // end of the wait counts as not done, and the old download may then still be there.
             std::optional<bool> ok;
             client.download(QUrl(service.baseUrl() + QStringLiteral("PresvoUpdate.zip")),
                             f + QStringLiteral("/PresvoUpdate.zip"), {},
                             [&](const UpdateClient::Answer& a) { ok = a.ok; });
             WaitFor([&] { return ok.has_value(); });
             return ok.value_or(false);
         }},
        // The program and its template installed together: after the copier's recovery both are
        // the old ones or both the new ones.
        {"install",
         QStringLiteral("program/Presvo"),
         [](const QString& f) {
             // The new files differ from the old ones and from each other in length and letter, so
             // a mix or a swap shows in the comparison.
             put(f + QStringLiteral("/program/Presvo"), "old program");
             put(f + QStringLiteral("/program/SampleQuendra.mdb"), "old template");
             put(f + QStringLiteral("/UnZip/Presvo"), QByteArray(40000, 'P'));
             put(f + QStringLiteral("/UnZip/SampleQuendra.mdb"), QByteArray(30000, 'T'));
         },
         [](const QString& f) {
             return InstallFiles(f + QStringLiteral("/program/"),
                                 {{f + QStringLiteral("/UnZip/Presvo"), QStringLiteral("Presvo")},
                                  {f + QStringLiteral("/UnZip/SampleQuendra.mdb"),
                                   QStringLiteral("SampleQuendra.mdb")}})
                 .isEmpty();
         },
         {},
         [](const QString& f) {
             // Recovery must succeed after a cut at any tested moment and leave no sign of an
             // interrupted installation.
             const QString program = f + QStringLiteral("/program/");
             EXPECT_EQ(RecoverInstallation(program).error, QString());
             EXPECT_FALSE(InstallationInterrupted(program));
             // The program decides which template is expected: with 40000 times P the template
             // must be 30000 times T, otherwise the old one. That the program itself is whole is
             // checked afterwards by cutEverywhere(), whose target it is.
             const bool newProgram = contentOf(program + QStringLiteral("Presvo")) == QByteArray(40000, 'P');
             const std::optional<QByteArray> templ = contentOf(program + QStringLiteral("SampleQuendra.mdb"));
             EXPECT_EQ(templ, newProgram ? QByteArray(30000, 'T') : QByteArray("old template"))
                 << "a mix of old and new files";
         }},
    };
    for (const Writer& w : writers)
        cutEverywhere(w);
}
} // namespace
