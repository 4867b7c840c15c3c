// Update packages read as hostile bytes: the signed manifest decides what is unpacked, under which
// name, at which version; the install copier checks the unpack folder again before it installs.
#include "admin/UpdatePackage.h"
#include "UpdateSupport.h"
#include "common/IniFile.h"
#include "common/InstanceGuard.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace
{
QByteArray digestHex(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

TEST(UpdateManifest, ReadOnlyWhenWellFormed)
{
    // The parser sees text alone, so the size 12 and the digest of "x" need not fit one real file;
    // they only have to come back unchanged.
    const QByteArray line = "Presvo 12 " + digestHex("x") + "\n";
    QString reason;
    const std::optional<UpdateManifest> m =
        ParseManifest("Presvo update manifest 1\nversion 1.0.10.0\n" + line, &reason);
    ASSERT_TRUE(m) << reason.toStdString();
    EXPECT_EQ(m->version, QStringLiteral("1.0.10.0"));
    ASSERT_EQ(m->files.size(), 1);
    EXPECT_EQ(m->files[0].size, 12);
    EXPECT_EQ(m->files[0].sha256, QCryptographicHash::hash("x", QCryptographicHash::Sha256));
    // Writing the parsed manifest out again must give the same bytes, because a signature over the
    // text would not survive a changed space or line break.
    EXPECT_EQ(ManifestText(*m), "Presvo update manifest 1\nversion 1.0.10.0\n" + line);

    // PRESVO.EXE counts as a second Presvo, so neither letter case nor the .exe ending makes a new
    // name. A name with ../ in it already fails in the parser, before it could be joined to a
    // folder.
    const struct {
        const char* what;
        QByteArray text;
    } bad[] = {
        {"no heading", "version 1.0.10.0\n" + line},
        {"three parts", "Presvo update manifest 1\nversion 1.0.10\n" + line},
        {"a path", "Presvo update manifest 1\nversion 1.0.10.0\n../Presvo 12 " + digestHex("x") + "\n"},
        {"short digest", "Presvo update manifest 1\nversion 1.0.10.0\nPresvo 12 abcd\n"},
        {"twice, in two spellings",
         "Presvo update manifest 1\nversion 1.0.10.0\n" + line + "PRESVO.EXE 12 " + digestHex("x") + "\n"},
        {"over the size cap",
         "Presvo update manifest 1\nversion 1.0.10.0\nPresvo 9999999999 " + digestHex("x")},
        {"a blank line", "Presvo update manifest 1\nversion 1.0.10.0\n\n" + line},
    };
    for (const auto& c : bad)
        EXPECT_FALSE(ParseManifest(c.text, &reason)) << c.what;
}

// A station at 1.0.9.0 that reads packages published as 1.0.10.0.
struct Station {
    // Declared first because the paths below are built from it as the members are initialised in
    // order.
    QTemporaryDir dir;
    Publisher publisher;
    // Ends in a slash, so file names are appended directly; unpack has none and needs "/" before a
    // name.
    QString program = dir.filePath(QStringLiteral("program/"));
    QString unpack = dir.filePath(QStringLiteral("data/UnZip"));
    QString package = dir.filePath(QStringLiteral("data/PresvoUpdate.zip"));
    // Only the parent of the zip is created. UnZip itself stays absent, which the refusal checks
    // and the copier's "no folder" case depend on.
    Station()
    {
        WriteFiles(program, {{"Presvo", ProgramWithVersion("1.0.9.0")}, {"Hastrel", "the old copier"}});
        QDir().mkpath(QFileInfo(package).path());
    }
    PackageCheck check(const char* published = "1.0.10.0") const
    {
        PackageCheck c;
        c.publisherKey = publisher.publicText();
        c.installedVersion = QStringLiteral("1.0.9.0");
        c.publishedVersion = QString::fromLatin1(published);
        return c;
    }
    // The files of a release of the version, with its signed manifest.
    QMap<QString, QByteArray> release(const char* version, const Publisher* signer = nullptr) const
    {
        // With a signer given, the files are the same but the signature comes from a key that does
        // not belong to the station's publicText().
        return (signer ? *signer : publisher)
            .withManifest({{"Presvo", ProgramWithVersion(version)},
                           {"Hastrel", "the new copier"},
                           {"SampleQuendra.mdb", "the template"}},
                          QString::fromLatin1(version));
    }
};

TEST(UpdatePackage, RefusedBeforeAnythingIsUnpackedOrInstalled)
{
    Station s;
    const Publisher stranger;
    const QMap<QString, QByteArray> genuine = s.release("1.0.10.0");
    // Changes a copy after signing, so the manifest and its signature still describe the genuine
    // files. Presvo with byte 350 set to 'z' keeps its listed length and can be caught by its
    // digest alone, while "!" added to Hastrel also makes the size wrong.
    const auto with = [&](const std::function<void(QMap<QString, QByteArray>&)>& change) {
        QMap<QString, QByteArray> files = genuine;
        change(files);
        return files;
    };
    QMap<QString, QByteArray> tooMany;
    // Forty entries and no manifest: the expected message speaks of the number of entries, so that
    // limit has to be tested before the manifest is looked for.
    for (int i = 0; i < 40; ++i)
        tooMany.insert(QStringLiteral("f%1").arg(i), "x");
    QMap<QString, QByteArray> oldFormat; // each file signed alone, as earlier packages were
    for (const QString& name : {QStringLiteral("Presvo"), QStringLiteral("Hastrel")}) {
        oldFormat.insert(name, genuine[name]);
        oldFormat.insert(name + ".sig", SignBytes(genuine[name], s.publisher.secretKey).toLatin1());
    }
    const QString altered = QStringLiteral("更新檔案與清單不符，檔案可能遭到竄改，程式未更新：");
    const struct {
        const char* what;
        QMap<QString, QByteArray> files;
        const char* published;
        // Compared whole, so it also fixes which check speaks first: the renamed template is both
        // an unlisted deployment.ini and a missing SampleQuendra.mdb, and the unlisted file is
        // reported.
        QString message;
    } refused[] = {
        {"the per-file signatures of earlier packages", oldFormat, "1.0.10.0",
         "更新檔案沒有發行者簽署的檔案清單，可能是舊格式的更新檔案，程式未更新。請向發行者取得新版的更新檔案"
         "。"},
        {"another publisher", s.release("1.0.10.0", &stranger), "1.0.10.0",
         "更新檔案清單的簽章不符，檔案可能遭到竄改，程式未更新。"},
        {"a signed template renamed deployment.ini",
         with([](auto& f) { f.insert("deployment.ini", f.take("SampleQuendra.mdb")); }), "1.0.10.0",
         "更新檔案含有清單以外的檔案，程式未更新：deployment.ini"},
        {"a listed file left out", with([](auto& f) { f.remove("SampleQuendra.mdb"); }), "1.0.10.0",
         "更新檔案缺少清單中的檔案，程式未更新：SampleQuendra.mdb"},
        {"one byte changed", with([](auto& f) { f["Presvo"][350] = 'z'; }), "1.0.10.0", altered + "Presvo"},
        {"a longer file", with([](auto& f) { f["Hastrel"] += "!"; }), "1.0.10.0", altered + "Hastrel"},
        {"a manifest that lists a settings file",
         s.publisher.withManifest({{"Presvo", ProgramWithVersion("1.0.10.0")}, {"deployment.ini", "[x]"}},
                                  "1.0.10.0"),
         "1.0.10.0", "更新檔案清單含有不屬於本程式的檔案，程式未更新：deployment.ini"},
        {"an older release (rollback)", s.release("1.0.8.0"), "1.0.8.0",
         "更新檔案的版本 1.0.8.0 不比使用中的版本 1.0.9.0 新，程式未更新。"},
        {"the installed release again", s.release("1.0.9.0"), "1.0.9.0",
         "更新檔案的版本 1.0.9.0 不比使用中的版本 1.0.9.0 新，程式未更新。"},
        {"another release than published", s.release("1.0.11.0"), "1.0.10.0",
         "更新檔案的版本 1.0.11.0 與網站公布的版本 1.0.10.0 不符，程式未更新。"},
        {"a main program of another version",
         s.publisher.withManifest({{"Presvo", ProgramWithVersion("1.0.8.0")}, {"Hastrel", "c"}}, "1.0.10.0"),
         "1.0.10.0", "更新檔案中主程式的版本 1.0.8.0 與清單的版本 1.0.10.0 不符，程式未更新。"},
        {"too many entries", tooMany, "1.0.10.0", "更新檔案的項目過多，程式未更新。"},
        {"no install copier",
         s.publisher.withManifest({{"Presvo", ProgramWithVersion("1.0.10.0")}}, "1.0.10.0"), "1.0.10.0",
         "更新檔案中沒有安裝程式 Hastrel，程式未更新。"},
    };
    const QMap<QString, QByteArray> before = FolderDigest(s.program);
    for (const auto& c : refused) {
        ASSERT_TRUE(WriteZip(s.package, c.files)) << c.what;
        EXPECT_EQ(PrepareInstallation(s.package, s.unpack, s.program, QString(), s.check(c.published)),
                  c.message)
            << c.what;
        EXPECT_EQ(FolderDigest(s.program), before) << c.what;
        EXPECT_FALSE(QFileInfo::exists(s.unpack)) << c.what;
        // A refused package is deleted as well, so every row has to write its zip anew.
        EXPECT_FALSE(QFileInfo::exists(s.package)) << c.what;
    }

    // Damaged archives and paths fail as the updater always reported them.
    QMap<QString, QByteArray> climbing = genuine;
    climbing.insert("../Presvo", "x");
    ASSERT_TRUE(WriteZip(s.package, climbing));
    // The entry is not in the manifest either, but the message is the one for a bad path, not the
    // one for unlisted files. Only its beginning is compared.
    EXPECT_TRUE(PrepareInstallation(s.package, s.unpack, s.program, QString(), s.check())
                    .startsWith(QStringLiteral("處理發生錯誤\n更新檔案含有不屬於更新的項目：../Presvo")));
    EXPECT_EQ(FolderDigest(s.program), before);

    // The genuine package: the new copier is in place, the rest waits in the unpack folder with the
    // manifest; the per-file signatures of a built package are never unpacked.
    QMap<QString, QByteArray> built = genuine;
    // Not listed in the manifest and still no reason to refuse, unlike deployment.ini above; the
    // listing below shows that it is left out.
    built.insert("Presvo.sig", SignBytes(genuine["Presvo"], s.publisher.secretKey).toLatin1());
    ASSERT_TRUE(WriteZip(s.package, built));
    EXPECT_EQ(PrepareInstallation(s.package, s.unpack, s.program, QString(), s.check()), QString());
    EXPECT_EQ(ReadBytes(s.program + "Hastrel"), QByteArray("the new copier"));
    EXPECT_TRUE(QFileInfo(s.program + "Hastrel").isExecutable());
    // The main program is still the old one at this point; replacing it is the copier's work.
    EXPECT_EQ(ReadBytes(s.program + "Presvo"), ProgramWithVersion("1.0.9.0"));
    // Hastrel is missing here because it has gone to the program folder. The names are in QDir's
    // default sort order.
    EXPECT_EQ(QDir(s.unpack).entryList(QDir::Files),
              (QStringList{"Presvo", "SampleQuendra.mdb", "UpdateManifest.txt", "UpdateManifest.txt.sig"}));
    EXPECT_FALSE(QFileInfo::exists(s.package));
}

TEST(InstallCopier, InstallsOnlyWhatTheManifestVouchesFor)
{
    Station s;
    const QString key = s.publisher.publicText();

    // No unpack folder: the one message, nothing started. An empty one: removed, the program started.
    CopierOutcome o = RunInstallCopier(s.program, s.unpack, key);
    EXPECT_EQ(o.message, s.unpack + QStringLiteral("來源目錄不存在") + s.program);
    // Without an unpack folder the program is not started, whereas an empty folder or a refused
    // update does start it.
    EXPECT_FALSE(o.startProgram);
    QDir().mkpath(s.unpack);
    o = RunInstallCopier(s.program, s.unpack, key);
    EXPECT_EQ(o.message, QString());
    EXPECT_TRUE(o.startProgram);
    EXPECT_FALSE(QFileInfo::exists(s.unpack));

    // Refused: the folder removed, nothing installed, the installed program started as it was.
    const QMap<QString, QByteArray> before = FolderDigest(s.program);
    const QMap<QString, QByteArray> genuine = s.release("1.0.10.0");
    const struct {
        const char* what;
        std::function<void()> prepare;
        QString key, message;
    } refused[] = {
        {"a file put beside the package", [&] { WriteBytes(s.unpack + "/deployment.ini", "[Deployment]"); },
         key, "更新檔案含有清單以外的檔案，程式未更新：deployment.ini"},
        {"a file changed after unpacking", [&] { WriteBytes(s.unpack + "/SampleQuendra.mdb", "other"); }, key,
         "更新檔案與清單不符，檔案可能遭到竄改，程式未更新：SampleQuendra.mdb"},
        {"an older release", [&] { WriteFiles(s.unpack, s.release("1.0.8.0")); }, key,
         "更新檔案的版本 1.0.8.0 不比使用中的版本 1.0.9.0 新，程式未更新。"},
        {"no publisher's key", [] {}, QString(),
         "未設定發行者公鑰 (PublisherKey)，無法檢查更新檔案，程式未更新。"},
    };
    for (const auto& c : refused) {
        WriteFiles(s.unpack, genuine);
        c.prepare();
        o = RunInstallCopier(s.program, s.unpack, c.key);
        EXPECT_EQ(o.message, c.message) << c.what;
        EXPECT_TRUE(o.startProgram) << c.what;
        EXPECT_EQ(FolderDigest(s.program), before) << c.what;
        // The next row relies on this removal: writing files only adds, and a leftover
        // deployment.ini would give the wrong message.
        EXPECT_FALSE(QFileInfo::exists(s.unpack)) << c.what;
    }

    // The genuine files, the copier already put in place by the updater: the others installed, the
    // manifest not; then the same folder again (an installation completed after a power cut) goes
    // without a word.
    QMap<QString, QByteArray> rest = genuine;
    // The manifest still lists Hastrel, but its absence from the folder must not count as a
    // missing file.
    rest.remove("Hastrel");
    WriteFiles(s.unpack, rest);
    o = RunInstallCopier(s.program, s.unpack, key);
    EXPECT_EQ(o.message, QString());
    EXPECT_EQ(o.installed, (QStringList{"Presvo", "SampleQuendra.mdb"}));
    EXPECT_EQ(ReadBytes(s.program + "Presvo"), ProgramWithVersion("1.0.10.0"));
    EXPECT_FALSE(QFileInfo::exists(s.program + "UpdateManifest.txt"));
    EXPECT_FALSE(QFileInfo::exists(s.unpack));
    WriteFiles(s.unpack, rest);
    o = RunInstallCopier(s.program, s.unpack, key);
    EXPECT_EQ(o.message, QString());
    EXPECT_TRUE(o.installed.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(s.unpack));

    // Swapped and added after the check (a clerk racing the copier): the swapped file fails its
    // digest as it is copied, the added one is never looked at; nothing is installed.
    const QMap<QString, QByteArray> installedBefore = FolderDigest(s.program);
    WriteFiles(s.unpack, s.release("1.0.10.5"));
    o = RunInstallCopier(s.program, s.unpack, key, [&s] {
        WriteFiles(s.unpack,
                   {{"Hastrel", "#!/bin/sh\nanything\n"}, {"deployment.ini", "PublisherKey=other"}});
    });
    EXPECT_EQ(o.message, QStringLiteral("更新檔案與清單不符，檔案可能遭到竄改，程式未更新：Hastrel"));
    // Presvo was still genuine and is not installed either: one bad file stops the whole set.
    EXPECT_EQ(FolderDigest(s.program), installedBefore);
    EXPECT_FALSE(QFileInfo::exists(s.program + "deployment.ini"));
    // The name has to be free, since QFile::link does not replace something that exists.
    QDir(s.unpack).removeRecursively();
    // An unpack folder that is a link (to a folder of someone else's choosing): refused, untouched.
    const QString elsewhere = s.program + QStringLiteral("../elsewhere/");
    WriteFiles(elsewhere, {{"keep", "kept"}});
    ASSERT_TRUE(QFile::link(QDir::cleanPath(elsewhere), QDir::cleanPath(s.unpack)));
    o = RunInstallCopier(s.program, s.unpack, key);
    EXPECT_TRUE(o.message.startsWith(QStringLiteral("更新用的暫存資料夾不安全"))) << o.message.toStdString();
    EXPECT_EQ(ReadBytes(elsewhere + "keep"), QByteArray("kept"));
    // Removes the link itself, not the folder it points to.
    QFile::remove(QDir::cleanPath(s.unpack));

    // A file that cannot be put in place (its name taken by a folder): named, nothing replaced, the
    // unpack folder kept for another attempt.
    WriteFiles(s.unpack, s.release("1.0.11.0"));
    QFile::remove(s.program + "SampleQuendra.mdb");
    // The inner folder keeps the obstacle from being empty, so a plain rmdir could not clear it
    // away.
    QDir().mkpath(s.program + "SampleQuendra.mdb/inside");
    o = RunInstallCopier(s.program, s.unpack, key);
    EXPECT_EQ(o.message, QStringLiteral("無法更新檔案：") + s.program + "SampleQuendra.mdb");
    EXPECT_EQ(ReadBytes(s.program + "Presvo"), ProgramWithVersion("1.0.10.0"));
    EXPECT_TRUE(QFileInfo::exists(s.unpack + "/Presvo"));
}

// The copier program installs nothing while a station still runs; once it has ended, it installs.
TEST(InstallCopier, WaitsForTheStationToEnd)
{
    Station s;
    ScopedEnv runtime{"XDG_RUNTIME_DIR", MakeRuntimeFolder(s.dir.filePath(QStringLiteral("run")))};
    const QString work = s.dir.filePath(QStringLiteral("data"));
    // RunCopierProgram gets no unpack folder or key as arguments: this setting leads it to
    // data/UnZip, and deployment.ini supplies the key.
    IniFile(s.program + "Presvo.ini")
        .write(QStringLiteral("Base"), QStringLiteral("DataBaseLocationPath"), work);
    IniFile(s.program + "deployment.ini")
        .write(QStringLiteral("Deployment"), QStringLiteral("PublisherKey"), s.publisher.publicText());
    WriteFiles(work + "/UnZip", s.release("1.0.10.0"));
    const QMap<QString, QByteArray> before = FolderDigest(s.program);
    {
        // Lives in this inner block; its end is what ends the station for the second call.
        InstanceGuard station;
        ASSERT_TRUE(station.listen());
        const CopierOutcome o = RunCopierProgram(s.program, 300);
        EXPECT_EQ(o.message, QStringLiteral("主程式仍在執行中，程式未更新。請關閉主程式後再執行更新。"));
        EXPECT_FALSE(o.startProgram);
        EXPECT_EQ(FolderDigest(s.program), before);
        // Unlike a refusal, waiting in vain keeps the unpack folder, and the second call installs
        // from it.
        EXPECT_TRUE(QFileInfo::exists(work + "/UnZip/Presvo"));
    }
    const CopierOutcome o = RunCopierProgram(s.program, 300);
    EXPECT_EQ(o.message, QString());
    EXPECT_TRUE(o.startProgram);
    EXPECT_EQ(ReadBytes(s.program + "Presvo"), ProgramWithVersion("1.0.10.0"));
}
} // namespace
