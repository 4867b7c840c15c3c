// The evidence of a class: the clock-log check, the record package, the manifest and its
// verification on both engines; the send and the uploads against a real HTTPS service on loopback.
#include "service/Evidence.h"
#include "HttpsService.h"
#include "TestSupport.h"
#include "ZipSupport.h"
#include "common/Files.h"
#include "common/IniFile.h"
#include "common/Signing.h"
#include "common/Sql.h"
#include "records/AuditChain.h"
#include "records/ClassSeal.h"
#include "records/RecordChanges.h"
#include "reports/ReportRun.h"
#include "service/EvidenceRecords.h"
#include "service/EvidenceSignature.h"
#include "service/ServiceActions.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zip.h>

namespace
{
// The three keys share one stem: kClassKey is the class number followed by 01, and kLesson is the
// class number followed by X10109:00. Change one and the others must follow, or the rows and
// photograph names below no longer belong to the class.
const QString kClassNo = QStringLiteral("11300000001");
const QString kClassKey = QStringLiteral("1130000000101");
const QString kLesson = QStringLiteral("11300000001X10109:00");

// A file that cannot be opened gives the text "(missing)", so a comparison tells it apart from a
// file that exists but is empty.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

// Makes the parent folders first, so a test can name a path in a folder that does not exist yet.
// An ASSERT in a void helper leaves the helper alone; the test that called it goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Changes a package as someone might after it was made: replaces, removes or adds an entry.
void alter(const QString& zipFile, const QString& name, const QByteArray* content)
{
    // A null content means the entry is to be removed, and it must then exist; otherwise the entry
    // is replaced, or added when the name is new.
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(zipFile).constData(), 0, &err);
    ASSERT_NE(za, nullptr);
    const zip_int64_t at = zip_name_locate(za, name.toUtf8().constData(), 0);
    if (!content) {
        ASSERT_GE(at, 0);
        zip_delete(za, static_cast<zip_uint64_t>(at));
    } else {
        // The bytes are copied with malloc because the last argument of zip_source_buffer, 1,
        // hands the buffer to libzip, which releases it with free. They must also outlive this
        // block, as the archive is not written before zip_close.
        auto* copy = static_cast<char*>(malloc(static_cast<size_t>(content->size())));
        memcpy(copy, content->constData(), static_cast<size_t>(content->size()));
        zip_source_t* src = zip_source_buffer(za, copy, static_cast<zip_uint64_t>(content->size()), 1);
        // ZIP_FL_OVERWRITE replaces an entry of the same name instead of failing on the duplicate,
        // so one call serves both a change and an addition.
        ASSERT_GE(zip_file_add(za, name.toUtf8().constData(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8), 0);
    }
    ASSERT_EQ(zip_close(za), 0);
}

class EvidenceTest : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        if (db_.skipped) GTEST_SKIP() << "no PostgreSQL cluster";
        ASSERT_EQ(db_.error, QString());
        paths_ = EvidencePathsOf(db_.program.folder() + QStringLiteral("img"), kClassNo);
    }
    void timeLog(const QStringList& stamps)
    {
        for (const QString& s : stamps)
            ExecOrThrow(QStringLiteral("insert into TimeLog (TimeStr, STATUS) values (?, 'STOK')"), Con1(),
                        {s});
    }
    void records()
    {
        const QString insert = QStringLiteral("insert into PSIO (INDEX_KEY, IDNO, IODATE, IOTIME, IOTYPE, "
                                              "IOWay, DOOR, NET, Web, NTP, RID2, SEATS)"
                                              " values (?, ?, '1130105', ?, ?, ?, ?, ?, 'N', ?, ?, ?)");
        ExecOrThrow(insert, Con1(),
                    {kLesson, "A123456789", "090000", "0", "KB", "00", "Y", "Y",
                     QVariant(QMetaType::fromType<int>()), "  "});
        ExecOrThrow(insert, Con1(),
                    {kLesson, "B12345678 ", "120000", "1", "", "02", QVariant(QMetaType::fromType<QString>()),
                     "N", 17, ""});
        ExecOrThrow(insert, Con1(),
                    {"11300000002X10109:00", "C1", "090000", "0", "KB", "00", "Y", "Y", 0, ""});
    }
    // The class's record file in its work folder, as the send writes it.
    void writeRecordFile()
    {
        const reports::CsvTable exported = reports::RecordsExport(kClassNo);
        ASSERT_TRUE(ForceFolder(paths_.workFolder));
        ASSERT_TRUE(WriteCsvFile(paths_.workFolder + QStringLiteral("/11300000001.csv"), exported.header,
                                 exported.rows, QStringLiteral(",")));
    }
    QString deploymentFile() const { return db_.program.folder() + QStringLiteral("deployment.ini"); }
    // A venue key pair made and named in the deployment (as it was before: deploymentBefore_).
    void useVenueKey(const QString& keyFile, QString* publicKey)
    {
        ASSERT_EQ(WriteSigningKeyPair(keyFile, publicKey), QString());
        deploymentBefore_ =
            QFile::exists(deploymentFile()) ? readAll(deploymentFile()) : QByteArray("[Deployment]\n");
        writeFile(deploymentFile(), deploymentBefore_ + "VenueSecretKeyFile=" + keyFile.toUtf8() + "\n");
    }
    QString photoOf(const char* id, const char* time, const char* type, const char* way) const
    {
        return kClassKey + QLatin1String(id) + QStringLiteral("1130105") + QLatin1String(time) +
               QLatin1String(type) + QLatin1String(way) + QStringLiteral(".jpg");
    }

    TestDatabase db_{GetParam()};
    EvidencePaths paths_;
    QByteArray deploymentBefore_;
};

TEST_P(EvidenceTest, ClockLogOnlyGrowingWritesNothingOneStepBackIsMarked)
{
    const QString file = paths_.timeErrFile;
    QDir().mkpath(paths_.workFolder);
    // The first stamp is of the evening before. It must neither count as a step back nor appear in
    // the file that is expected further down.
    timeLog({"240104235959", "240105080000", "240105090000"});
    EXPECT_FALSE(CheckClockLog(QStringLiteral("2024/01/05"), file));
    EXPECT_FALSE(QFile::exists(file));

    // 085959 is stored after 090000 and lies one second before it, so that stamp alone carries the
    // mark (1). The stamps around it are in order and appear unmarked.
    timeLog({"240105085959", "240105100000"});
    EXPECT_TRUE(CheckClockLog(QStringLiteral("2024/01/05"), file));
    EXPECT_EQ(readAll(file), QByteArray("240105080000\r\n240105080000\r\n240105090000\r\n240105085959(1)\r\n"
                                        "240105100000\r\n240105100000\r\n"));
}

TEST_P(EvidenceTest, RecordPackageFromOtherStationsWithAndWithoutPhotographs)
{
    // No records: nothing is written.
    RecordPackage none = BuildRecordPackage(paths_, kClassKey, QStringLiteral("01"));
    // Count 0 with an empty error: a class without records is a normal outcome, and a caller has
    // to look at the count to learn that no package exists.
    EXPECT_EQ(none.count, 0);
    EXPECT_EQ(none.error, QString());
    EXPECT_FALSE(QFile::exists(paths_.recordZip));

    records();
    // The first record gets a photograph and the second gets none. Both must still be in the CSV
    // file, which is why the count below is 2 while the archive holds one picture.
    writeFile(paths_.photoFolder + QLatin1Char('/') + photoOf("A123456789", "090000", "0", "KB"), "jpeg A");
    writeFile(paths_.recordFolder + QStringLiteral("/keep.txt"), "not the package's");
    const RecordPackage p = BuildRecordPackage(paths_, kClassKey, QStringLiteral("01"));
    ASSERT_EQ(p.error, QString());
    EXPECT_EQ(p.count, 2);
    // Built in a folder of its own below the upload folder, removed afterwards; a folder of the
    // class's name that was there is left alone.
    EXPECT_TRUE(p.csvFile.startsWith(paths_.uploadFolder + QStringLiteral("/11300000001-")))
        << p.csvFile.toStdString();
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(p.csvFile).path()));
    EXPECT_TRUE(QFile::exists(paths_.recordFolder + QStringLiteral("/keep.txt")));
    const QString photo = QStringLiteral("Pic/") + photoOf("A123456789", "090000", "0", "KB");
    EXPECT_EQ(ZipEntries(paths_.recordZip), (QStringList{"11300000001.csv", "Pic/", photo}));
    // Both engines are held to the same fixture file byte for byte, so nulls, blanks and row order
    // must come out alike whichever database supplied them.
    EXPECT_EQ(ZipEntry(paths_.recordZip, QStringLiteral("11300000001.csv")),
              readAll(QStringLiteral(PRESVO_TEST_SOURCE_DIR "/service/fixtures/record_package.csv")));
    EXPECT_EQ(ZipEntry(paths_.recordZip, photo), QByteArray("jpeg A"));
}

TEST_P(EvidenceTest, ManifestProvesThePackageAndNamesEveryChange)
{
    records();
    ASSERT_NO_FATAL_FAILURE(writeRecordFile());
    writeFile(paths_.workFolder + QStringLiteral("/old run.txt"), "left from an earlier run");
    writeFile(paths_.photoFolder + QStringLiteral("/a.jpg"), QByteArray(3000, 'p'));
    writeFile(paths_.workFolder + QStringLiteral("/PDF/1130000000101X1010900_1130105(五)點名.pdf"), "%PDF");
    ASSERT_EQ(WriteEvidenceManifest(paths_), QString());
    const QString manifest = QString::fromUtf8(readAll(paths_.manifestFile));
    EXPECT_TRUE(manifest.contains(QStringLiteral("11300000001.csv\n"))) << manifest.toStdString();
    EXPECT_EQ(RecordSummaryOf(readAll(paths_.workFolder + QStringLiteral("/11300000001.csv"))),
              (QStringList{"station 00: 1", "station 02: 1", "NTP N: 1", "first: 1130105 090000",
                           "last: 1130105 120000"}));
    EXPECT_TRUE(manifest.contains(QStringLiteral("station 00: 1\nstation 02: 1\nNTP N: 1\n")))
        << manifest.toStdString();
    EXPECT_TRUE(manifest.contains(QStringLiteral("first: 1130105 090000\nlast: 1130105 120000\n")));
    // The head of the class's audit chain as it stood (no correction yet: an empty chain).
    EXPECT_TRUE(manifest.contains(QStringLiteral(
        "\naudit chain: 0 rows, head \nphotographs: 0 flagged, 0 confirmed, 0 doubtful\nrecords:\n")))
        << manifest.toStdString();

    ASSERT_EQ(PackEvidence(paths_), QString());
    EXPECT_EQ(
        ZipEntries(paths_.evidenceZip),
        (QStringList{"11300000001.csv", "11300000001_AuditTrail.txt", "11300000001_Manifest.txt",
                     "11300000001_RecordHashes.txt", "PDF/", "PDF/1130000000101X1010900_1130105(五)點名.pdf",
                     "PIC/", "PIC/a.jpg", "old run.txt"}));
    EvidenceCheck check = VerifyEvidence(paths_.evidenceZip);
    EXPECT_TRUE(check.ok);
    EXPECT_FALSE(check.trusted);
    const QStringList ok{
        QStringLiteral("OK: the package agrees with its own manifest and its own record file"),
        QStringLiteral("not trusted: the package is unsigned, so it does not say who made it")};
    EXPECT_EQ(check.lines, ok);

    // The program's own check, offline: an unsigned package holds (3) but is not trusted (0).
    const QString program = QStringLiteral(PRESVO_STAGE_DIR "/Presvo");
    QProcess p;
    p.start(program, {QStringLiteral("--verify-evidence"), paths_.evidenceZip});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 3);
    EXPECT_EQ(p.readAllStandardOutput(), (ok.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());

    // A changed byte in the manifest's record summary, and a second manifest, are found too.
    const QString pristine = paths_.evidenceZip + QStringLiteral(".orig");
    ASSERT_TRUE(QFile::copy(paths_.evidenceZip, pristine));
    QByteArray forged = readAll(paths_.manifestFile);
    forged.replace("station 02: 1", "station 02: 2");
    alter(paths_.evidenceZip, QStringLiteral("11300000001_Manifest.txt"), &forged);
    EXPECT_EQ(VerifyEvidence(paths_.evidenceZip).lines,
              QStringList{"records: the manifest's summary differs from 11300000001.csv"});
    QFile::remove(paths_.evidenceZip);
    ASSERT_TRUE(QFile::copy(pristine, paths_.evidenceZip));
    const QByteArray copy = readAll(paths_.manifestFile);
    alter(paths_.evidenceZip, QStringLiteral("copy_Manifest.txt"), &copy);
    check = VerifyEvidence(paths_.evidenceZip);
    EXPECT_FALSE(check.ok);
    EXPECT_TRUE(check.lines.contains(QStringLiteral("second manifest: copy_Manifest.txt")))
        << check.lines.join('|').toStdString();
    QFile::remove(paths_.evidenceZip);
    ASSERT_TRUE(QFile::copy(pristine, paths_.evidenceZip));

    // Two entries of one name (tools read one, the check the other), and a record file that
    // unpacks far beyond any class: both refused.
    const QByteArray forgedRecords = "forged";
    alter(paths_.evidenceZip, QStringLiteral("11300000001.csX"), &forgedRecords);
    QFile zipBytes(paths_.evidenceZip);
    ASSERT_TRUE(zipBytes.open(QIODevice::ReadWrite));
    QByteArray bytes = zipBytes.readAll();
    bytes.replace("11300000001.csX", "11300000001.csv"); // same length: the entry now shares a name
    zipBytes.seek(0);
    zipBytes.write(bytes);
    zipBytes.close();
    check = VerifyEvidence(paths_.evidenceZip);
    EXPECT_FALSE(check.ok);
    EXPECT_TRUE(check.lines.contains(QStringLiteral("two entries of one name: 11300000001.csv")))
        << check.lines.join('|').toStdString();
    QFile::remove(paths_.evidenceZip);
    ASSERT_TRUE(QFile::copy(pristine, paths_.evidenceZip));
    const QByteArray bomb(65 << 20, ','); // 65 MB of commas pack into a few hundred kilobytes
    alter(paths_.evidenceZip, QStringLiteral("11300000001.csv"), &bomb);
    check = VerifyEvidence(paths_.evidenceZip);
    EXPECT_FALSE(check.ok);
    EXPECT_TRUE(check.lines.contains(QStringLiteral("too large: 11300000001.csv")))
        << check.lines.join('|').toStdString();
    QFile::remove(paths_.evidenceZip);
    ASSERT_TRUE(QFile::copy(pristine, paths_.evidenceZip));
    // Twenty such files under other names are only hashed: the check's memory stays far below
    // what they unpack to (800 MB), read from the program's own run.
    const QByteArray large(40 << 20, ',');
    for (int i = 1; i <= 20; ++i)
        alter(paths_.evidenceZip, QStringLiteral("x%1.csv").arg(i), &large);
    {
        QProcess bounded;
        bounded.start(program, {QStringLiteral("--verify-evidence"), paths_.evidenceZip});
        ASSERT_TRUE(bounded.waitForFinished(120000));
        EXPECT_EQ(bounded.exitCode(), 1);
        rusage children{};
        ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &children), 0);
        EXPECT_LT(children.ru_maxrss, 300 * 1024) << "kB at most in one run of the check";
    }
    QFile::remove(paths_.evidenceZip);
    ASSERT_TRUE(QFile::copy(pristine, paths_.evidenceZip));

    const QByteArray added = "new";
    const QByteArray escape = "x";
    alter(paths_.evidenceZip, QStringLiteral("old run.txt"), &added);
    alter(paths_.evidenceZip, QStringLiteral("PIC/a.jpg"), nullptr);
    alter(paths_.evidenceZip, QStringLiteral("PIC/b.jpg"), &added);
    alter(paths_.evidenceZip, QStringLiteral("PIC/\u202Ec.jpg"),
          &escape); // a name that turns the text around
    check = VerifyEvidence(paths_.evidenceZip);
    EXPECT_FALSE(check.ok);
    EXPECT_EQ(check.lines, (QStringList{"missing: PIC/a.jpg", "changed: old run.txt", "added: PIC/b.jpg",
                                        "added: PIC/\\x202ec.jpg"}));
    p.start(program, {QStringLiteral("--verify-evidence"), paths_.evidenceZip});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_EQ(
        p.readAllStandardOutput(),
        QByteArray("missing: PIC/a.jpg\nchanged: old run.txt\nadded: PIC/b.jpg\nadded: PIC/\\x202ec.jpg\n"));
}

// With the venue's key set, the package carries the public key (listed in the manifest) and the
// manifest's signature; the check names the signer, and one byte changed in any file, a forged
// signature or another key fails it. Without the key, no key or signature of an earlier package stays.
TEST_P(EvidenceTest, ASignedPackageNamesItsSignerAndEveryAlterationFails)
{
    const QString keyFile = db_.program.folder() + QStringLiteral("venue.key");
    QString publicKey;
    ASSERT_NO_FATAL_FAILURE(useVenueKey(keyFile, &publicKey));
    records();
    // Two corrections: the trail the package carries has two rows of the class's chain.
    const int first = QueryScalar(QStringLiteral("select min(RID) from PSIO")).toInt();
    UpdateRecordAudited(first, {{QStringLiteral("IOTIME"), QStringLiteral("090500")}});
    UpdateRecordAudited(first, {{QStringLiteral("IOTIME"), QStringLiteral("090600")}});
    ASSERT_NO_FATAL_FAILURE(writeRecordFile());
    ASSERT_TRUE(ForceFolder(paths_.photoFolder));
    writeFile(paths_.photoFolder + QStringLiteral("/a.jpg"), QByteArray(3000, 'p'));
    ASSERT_EQ(WriteEvidenceManifest(paths_), QString());
    EXPECT_TRUE(readAll(paths_.manifestFile).contains("11300000001_VenueKey.pub\n"));
    EXPECT_TRUE(readAll(paths_.manifestFile).contains("audit chain: 2 rows, head "));
    ASSERT_EQ(PackEvidence(paths_), QString());
    const QStringList entries = ZipEntries(paths_.evidenceZip);
    EXPECT_TRUE(entries.contains(QStringLiteral("11300000001_Manifest.sig")))
        << entries.join('|').toStdString();
    const QString fingerprint = KeyFingerprint(KeyFromText(publicKey));
    EvidenceCheck check = VerifyEvidence(paths_.evidenceZip);
    EXPECT_TRUE(check.ok) << check.lines.join('|').toStdString();
    EXPECT_FALSE(check.trusted);
    EXPECT_EQ(check.lines.value(1), QStringLiteral("signed by the venue key ") + fingerprint +
                                        QStringLiteral(", which is not among the trusted keys (--venue-key):"
                                                       " compare it with the key the venue publishes before"
                                                       " trusting it"));
    check = VerifyEvidence(paths_.evidenceZip, {KeyFromText(publicKey)});
    EXPECT_TRUE(check.trusted);
    EXPECT_EQ(check.lines.value(1), QStringLiteral("signed by the trusted venue key ") + fingerprint);
    // The auditor pins the venue's key, alone or in a file of the venues' keys: exit code 0 only
    // for a package signed by one of them.
    QString otherPublic;
    ASSERT_EQ(WriteSigningKeyPair(db_.program.folder() + QStringLiteral("other.key"), &otherPublic),
              QString());
    const QString keys = db_.program.folder() + QStringLiteral("venues.txt");
    writeFile(keys,
              ("# the venues' keys\n" + otherPublic + " 另一場地\n\n" + publicKey + " 本場地\n").toUtf8());
    const QString program = QStringLiteral(PRESVO_STAGE_DIR "/Presvo");
    for (const auto& [pinned, status] :
         {std::pair{publicKey, 0}, std::pair{keys, 0}, std::pair{otherPublic, 3},
          std::pair{QStringLiteral("not a key"), 2}}) {
        QProcess p;
        p.start(program, {QStringLiteral("--verify-evidence"), paths_.evidenceZip,
                          QStringLiteral("--venue-key"), pinned});
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), status) << pinned.toStdString() << p.readAll().toStdString();
    }

    const QString pristine = paths_.evidenceZip + QStringLiteral(".orig");
    ASSERT_TRUE(QFile::copy(paths_.evidenceZip, pristine));
    const auto restore = [&] {
        QFile::remove(paths_.evidenceZip);
        ASSERT_TRUE(QFile::copy(pristine, paths_.evidenceZip));
    };
    for (const QString& name : entries) {
        if (name.endsWith(QLatin1Char('/'))) continue;
        QByteArray bytes = readAll(paths_.workFolder + QLatin1Char('/') + name);
        bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x01);
        alter(paths_.evidenceZip, name, &bytes);
        EXPECT_FALSE(VerifyEvidence(paths_.evidenceZip).ok) << name.toStdString();
        restore();
    }
    // The trail's second row changed, or its first removed, and both re-listed and re-signed (a
    // forger with the key): the chain itself tells.
    const QString trailName = QStringLiteral("11300000001_AuditTrail.txt");
    QList<QByteArray> trail = readAll(paths_.workFolder + QLatin1Char('/') + trailName).split('\n');
    ASSERT_GE(trail.size(), 2);
    EXPECT_TRUE(CheckAuditTrail(trail.join('\n')).ok);
    QList<QByteArray> altered = trail;
    altered[1].replace("090600", "090700");
    EXPECT_FALSE(CheckAuditTrail(altered.join('\n')).ok);
    EXPECT_EQ(CheckAuditTrail(trail.mid(1).join('\n')).ok, false);
    const QByteArray changedTrail = altered.join('\n');
    alter(paths_.evidenceZip, trailName, &changedTrail);
    check = VerifyEvidence(paths_.evidenceZip);
    EXPECT_FALSE(check.ok);
    EXPECT_TRUE(check.lines.contains(QStringLiteral("changed: ") + trailName))
        << check.lines.join('|').toStdString();
    EXPECT_TRUE(check.lines.filter(QStringLiteral("audit trail: row ")).size() == 1)
        << check.lines.join('|').toStdString();
    restore();
    // Another key's signature of the same manifest, with or without its public key.
    const QByteArray otherSecret = ReadSecretKeyFile(db_.program.folder() + QStringLiteral("other.key"));
    const QByteArray forged = SignBytes(readAll(paths_.manifestFile), otherSecret).toLatin1();
    alter(paths_.evidenceZip, QStringLiteral("11300000001_Manifest.sig"), &forged);
    check = VerifyEvidence(paths_.evidenceZip);
    EXPECT_FALSE(check.ok);
    EXPECT_TRUE(check.lines.contains(
        QStringLiteral("signature: does not hold for the manifest and the key the package carries")));
    const QByteArray otherKey = otherPublic.toLatin1();
    alter(paths_.evidenceZip, QStringLiteral("11300000001_VenueKey.pub"), &otherKey);
    EXPECT_FALSE(VerifyEvidence(paths_.evidenceZip).ok); // the manifest lists the venue's key
    restore();
    alter(paths_.evidenceZip, QStringLiteral("11300000001_Manifest.sig"), nullptr);
    EXPECT_FALSE(VerifyEvidence(paths_.evidenceZip).ok); // a key without its signature
    restore();

    // The key taken out of the deployment: the next package is unsigned, nothing of the key left.
    writeFile(deploymentFile(), deploymentBefore_);
    ASSERT_EQ(WriteEvidenceManifest(paths_), QString());
    EXPECT_FALSE(QFile::exists(paths_.workFolder + QStringLiteral("/11300000001_VenueKey.pub")));
    EXPECT_FALSE(QFile::exists(paths_.workFolder + QStringLiteral("/11300000001_Manifest.sig")));
}

// A package of a class sent before, with corrections, a review mark and a corrections list: one
// byte changed in any record of its record file or any row of its trail is found; and a forger
// holding the key, who lists the changed file again and signs the manifest, is still caught by the
// chain, the review counts and the number of changes listed.
TEST_P(EvidenceTest, EveryRecordAndAuditRowIsCheckedAndForgedCountsAreFound)
{
    const QString keyFile = db_.program.folder() + QStringLiteral("venue.key");
    QString publicKey;
    ASSERT_NO_FATAL_FAILURE(useVenueKey(keyFile, &publicKey));
    records();
    const int first = QueryScalar(QStringLiteral("select min(RID) from PSIO")).toInt();
    UpdateRecordAudited(first, {{QStringLiteral("IOTIME"), QStringLiteral("090500")}});
    AuditPhotoReview(first, QStringLiteral("本人"), QString());
    SealClass(SealPointOf(kClassNo));
    const SealedChange authority{QString(), QStringLiteral("補登")};
    UpdateRecordAudited(first, {{QStringLiteral("IOTIME"), QStringLiteral("090600")}}, &authority);
    ASSERT_NO_FATAL_FAILURE(writeRecordFile());
    ASSERT_EQ(WriteEvidenceManifest(paths_), QString());
    ASSERT_EQ(PackEvidence(paths_), QString());
    const EvidenceCheck whole = VerifyEvidence(paths_.evidenceZip);
    ASSERT_TRUE(whole.ok) << whole.lines.join('|').toStdString();
    const QByteArray manifest = readAll(paths_.manifestFile);
    EXPECT_TRUE(manifest.contains("photographs: 0 flagged, 1 confirmed, 0 doubtful\n"))
        << manifest.constData();
    EXPECT_TRUE(manifest.contains(": 1\nrecords:")) << manifest.constData();

    const QString pristine = paths_.evidenceZip + QStringLiteral(".orig");
    ASSERT_TRUE(QFile::copy(paths_.evidenceZip, pristine));
    const auto restore = [&] {
        QFile::remove(paths_.evidenceZip);
        ASSERT_TRUE(QFile::copy(pristine, paths_.evidenceZip));
    };
    const QByteArray secret = ReadSecretKeyFile(keyFile);
    // The forger's package: the file replaced (if any), listed again in the manifest, the manifest
    // signed.
    const auto forge = [&](const QString& name, const QByteArray& bytes, QByteArray listing) {
        QList<QByteArray> lines = listing.split('\n');
        for (QByteArray& l : lines)
            if (l.endsWith("  " + name.toUtf8()))
                l = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() + "  " +
                    QByteArray::number(bytes.size()) + "  " + name.toUtf8();
        listing = lines.join('\n');
        const QByteArray signature = SignBytes(listing, secret).toLatin1();
        if (!name.isEmpty()) alter(paths_.evidenceZip, name, &bytes);
        alter(paths_.evidenceZip, QStringLiteral("11300000001_Manifest.txt"), &listing);
        alter(paths_.evidenceZip, QStringLiteral("11300000001_Manifest.sig"), &signature);
    };
    const struct {
        QString name;
        bool forgerCaught; // found even when listed again and signed
    } files[] = {{QStringLiteral("11300000001.csv"), false},
                 {QStringLiteral("11300000001_AuditTrail.txt"), true}};
    for (const auto& f : files) {
        const QList<QByteArray> lines = readAll(paths_.workFolder + QLatin1Char('/') + f.name).split('\n');
        int checked = 0;
        for (int i = 0; i < lines.size(); ++i) {
            if (lines[i].trimmed().isEmpty()) continue;
            QList<QByteArray> altered = lines;
            altered[i][altered[i].size() / 2] = static_cast<char>(altered[i][altered[i].size() / 2] ^ 0x01);
            const QByteArray bytes = altered.join('\n');
            alter(paths_.evidenceZip, f.name, &bytes);
            const EvidenceCheck check = VerifyEvidence(paths_.evidenceZip);
            EXPECT_FALSE(check.ok) << f.name.toStdString() << " line " << i;
            // A record is named by its number and line.
            if (!f.forgerCaught) {
                EXPECT_EQ(
                    check.lines.filter(QStringLiteral("(line %1 of 11300000001.csv) differs").arg(i + 1))
                        .size(),
                    1)
                    << check.lines.join('|').toStdString();
            }
            restore();
            if (f.forgerCaught) {
                forge(f.name, bytes, manifest);
                EXPECT_FALSE(VerifyEvidence(paths_.evidenceZip).ok) << f.name.toStdString() << " line " << i;
                restore();
            }
            ++checked;
        }
        EXPECT_GE(checked, 3) << f.name.toStdString();
    }
    // The counts of the manifest changed and signed again, or the list cut by its one change.
    QByteArray counts = manifest;
    counts.replace("0 flagged, 1 confirmed, 0 doubtful", "0 flagged, 0 confirmed, 1 doubtful");
    forge(QString(), {}, counts);
    EXPECT_EQ(VerifyEvidence(paths_.evidenceZip).lines,
              QStringList{"photographs: the manifest's review counts differ from the audit trail"});
    restore();
    const QString list = QStringLiteral("11300000001_Corrections.txt");
    const QByteArray listed = readAll(paths_.workFolder + QLatin1Char('/') + list);
    forge(list, listed.left(listed.indexOf('\n') + 1), manifest);
    EXPECT_EQ(VerifyEvidence(paths_.evidenceZip).lines,
              QStringList{"changes since the last send: the manifest's count differs from the list"});
}

// The record file line by line: a record changed, cut off or added is named by number and line.
TEST(RecordHashes, NameTheRecordThatDiffers)
{
    const QByteArray header = "DOOR,a,b,c,d,e,f,g,h,i,RID\r\n";
    const QByteArray file = header + "01,,,,,,,,,,000000007\r\n01,,,,,,,,,,000000009\r\n";
    const QByteArray hashes = RecordHashesOf(file);
    const QString name = QStringLiteral("N.csv");
    const struct {
        QByteArray file;
        QStringList said;
    } cases[] = {
        {file, {}},
        {header + "01,,,,,,,,,,000000007\r\n02,,,,,,,,,,000000009\r\n",
         {"record 000000009 (line 3 of N.csv) differs"}},
        {header + "01,,,,,,,,,,000000007\r\n", {"record 000000009 (line 3 of N.csv) is missing"}},
        {file + "01,,,,,,,,,,000000010\r\n", {"line 4 of N.csv added"}},
        {"DOOR\r\n" + file.mid(header.size()), {"record - (line 1 of N.csv) differs"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RecordsThatDiffer(name, c.file, hashes), c.said) << c.file.constData();
    // A record number with spaces in it (a changed record file that was hashed as it stood): its own
    // hashes hold for every line after it (the fuzzer's finding).
    const QByteArray spaced = header + "01,,,,,,,,,,0 \xff\r\n01,,,,,,,,,,000000009\r\n";
    EXPECT_EQ(RecordsThatDiffer(name, spaced, RecordHashesOf(spaced)), QStringList());
    EXPECT_EQ(RecordsThatDiffer(name, header + "01,,,,,,,,,,0 \xff\r\n02,,,,,,,,,,000000009\r\n",
                                RecordHashesOf(spaced)),
              QStringList{"record 000000009 (line 3 of N.csv) differs"});
    // A hashes file that is no such file names nothing, and reads any bytes.
    EXPECT_EQ(RecordsThatDiffer(name, file, "1  x  y\n\n  \n"),
              (QStringList{"line 1 of N.csv added", "line 2 of N.csv added", "line 3 of N.csv added"}));
}

TEST_P(EvidenceTest, MarkingPersonnelRecordsOfTheClass)
{
    records();
    // Four people for one expected mark: A123456789 has a record of the class, B12345678 differs
    // from its record by a blank, C1 belongs to the other class and Z9 has no record.
    for (const char* id : {"A123456789", "B12345678", "C1", "Z9"})
        ExecOrThrow(QStringLiteral("insert into PSPN (IDNO, NAME, STATUS) values (?, 'x', '')"), Con1(),
                    {QString::fromLatin1(id)});
    // Record identities are compared as stored: "B12345678 " is not "B12345678".
    EXPECT_EQ(MarkPersonnelRecords(QStringLiteral("11300000001 ")), 1);
    EXPECT_EQ(QueryScalar(QStringLiteral("select IDNO from PSPN where STATUS = 'A'")).toString(),
              QStringLiteral("A123456789"));
}

// A TEST_P body runs only once its suite is instantiated with parameters.
PRESVO_BOTH_ENGINES(EvidenceTest);
} // namespace
