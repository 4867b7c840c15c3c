// The version order, the publisher's signatures and the installation of files that the update
// programs share.
#include "admin/UpdateRules.h"
#include "UpdateSupport.h"
#include "ZipSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sodium.h>

namespace
{
void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

TEST(UpdateRules, VersionOrder)
{
    EXPECT_EQ(VersionOrderText(QStringLiteral("1.0.12.7")), QStringLiteral("001000012007"));
    EXPECT_EQ(VersionOrderText(QStringLiteral("1.0.10.0\r\n")), QStringLiteral("001000010000"));
    const struct {
        const char *remote, *installed;
        bool newer;
    } cases[] = {
        {"1.0.10.0", "1.0.9.0", true}, // not as plain texts
        {"1.0.10.0\r\n", "1.0.10.0", false}, {"1.0.10.1 ", "1.0.10.0", true},  {"", "1.0.9.0", false},
        {"1.0.10", "1.0.9.0", false},        {"1.0.1000.0", "1.0.9.0", false}, {"1.0.x.0", "1.0.9.0", false},
        {"2.0.0.0", "1.999.999.999", true}};
    for (const auto& c : cases)
        EXPECT_EQ(IsNewerVersion(QString::fromLatin1(c.remote), QString::fromLatin1(c.installed)), c.newer)
            << c.remote << " / " << c.installed;
}

TEST(UpdateRules, SignaturesOfThePublisherOnly)
{
    ASSERT_GE(sodium_init(), 0);
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    unsigned char otherPk[crypto_sign_PUBLICKEYBYTES], otherSk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    crypto_sign_keypair(otherPk, otherSk);
    const QByteArray publicKey(reinterpret_cast<const char*>(pk), sizeof pk);
    const QByteArray secretKey(reinterpret_cast<const char*>(sk), sizeof sk);
    const QByteArray otherSecret(reinterpret_cast<const char*>(otherSk), sizeof otherSk);
    EXPECT_EQ(KeyFromText(QString::fromLatin1(publicKey.toHex())), publicKey);
    EXPECT_EQ(KeyFromText(QString::fromLatin1(publicKey.toBase64())), publicKey);
    EXPECT_TRUE(KeyFromText(QStringLiteral("not a key!")).isEmpty());

    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("Presvo"));
    write(program, QByteArray(200000, 'p'));
    const QString signature = SignFile(program, secretKey);
    ASSERT_FALSE(signature.isEmpty());
    EXPECT_TRUE(VerifyFileSignature(program, signature, publicKey));
    // Another key's signature, a changed byte, no signature: refused.
    EXPECT_FALSE(VerifyFileSignature(program, SignFile(program, otherSecret), publicKey));
    EXPECT_FALSE(VerifyFileSignature(program, QString(), publicKey));
    QByteArray changed(200000, 'p');
    changed[123456] = 'q';
    write(program, changed);
    EXPECT_FALSE(VerifyFileSignature(program, signature, publicKey));
    EXPECT_FALSE(VerifyFileSignature(dir.filePath(QStringLiteral("missing")), signature, publicKey));
}

TEST(UpdateRules, PublisherKeyPairMadeOnce)
{
    QTemporaryDir dir;
    const QString keyFile = dir.filePath(QStringLiteral("publisher.key"));
    QString publicKey;
    ASSERT_EQ(WritePublisherKeyPair(keyFile, &publicKey), QString());
    const QFile::Permissions others =
        QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
    EXPECT_FALSE(QFile::permissions(keyFile) & others); // the owner's alone
    const QString file = dir.filePath(QStringLiteral("Presvo"));
    write(file, "program");
    const QString signature = SignFile(file, KeyFromText(QString::fromLatin1(read(keyFile))));
    EXPECT_TRUE(VerifyFileSignature(file, signature, KeyFromText(publicKey)));
    // An existing key is never replaced.
    const QByteArray kept = read(keyFile);
    QString again;
    EXPECT_EQ(WritePublisherKeyPair(keyFile, &again), QStringLiteral("The file exists already: ") + keyFile);
    EXPECT_EQ(read(keyFile), kept);
}

TEST(UpdateRules, InstallationReplacesWholeFilesOrNothing)
{
    QTemporaryDir dir;
    const QString unpack = dir.filePath(QStringLiteral("UnZip"));
    const QString program = dir.filePath(QStringLiteral("program"));
    QDir().mkpath(unpack);
    QDir().mkpath(program);
    write(program + QStringLiteral("/Presvo"), "old program");
    write(program + QStringLiteral("/SampleQuendra.mdb"), "old template");
    write(unpack + QStringLiteral("/Presvo"), "new program");
    write(unpack + QStringLiteral("/SampleQuendra.mdb"), "new template");

    // One source missing: its name told, nothing replaced, no temporary file left.
    QString error =
        InstallFiles({{unpack + QStringLiteral("/Presvo"), program + QStringLiteral("/Presvo")},
                      {unpack + QStringLiteral("/gone"), program + QStringLiteral("/SampleQuendra.mdb")}});
    EXPECT_TRUE(error.endsWith(unpack + QStringLiteral("/gone"))) << error.toStdString();
    EXPECT_EQ(read(program + QStringLiteral("/Presvo")), QByteArray("old program"));
    EXPECT_EQ(read(program + QStringLiteral("/SampleQuendra.mdb")), QByteArray("old template"));
    EXPECT_EQ(QDir(program).entryList(QDir::Files | QDir::Hidden).size(), 2);

    error = InstallFiles(
        {{unpack + QStringLiteral("/Presvo"), program + QStringLiteral("/Presvo")},
         {unpack + QStringLiteral("/SampleQuendra.mdb"), program + QStringLiteral("/SampleQuendra.mdb")}});
    EXPECT_EQ(error, QString());
    EXPECT_EQ(read(program + QStringLiteral("/Presvo")), QByteArray("new program"));
    EXPECT_EQ(read(program + QStringLiteral("/SampleQuendra.mdb")), QByteArray("new template"));
    EXPECT_EQ(QDir(program).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST(InstallCopier, PutsTheSignedPackageInPlaceOrLeavesTheInstallation)
{
    QTemporaryDir dir;
    const Publisher publisher, other;
    const QString key = publisher.publicText();
    const QString program = dir.filePath(QStringLiteral("program")) + QLatin1Char('/');
    const QString unpack = dir.filePath(QStringLiteral("data/UnZip"));

    // No unpack folder: the one message, nothing started.
    CopierOutcome o = RunInstallCopier(program, unpack, key);
    EXPECT_EQ(o.message, unpack + QStringLiteral("來源目錄不存在") + program);
    EXPECT_FALSE(o.startProgram);

    // An empty unpack folder: nothing installed, the folder removed, the program started.
    QDir().mkpath(unpack);
    o = RunInstallCopier(program, unpack, key);
    EXPECT_EQ(o.message, QString());
    EXPECT_TRUE(o.startProgram);
    EXPECT_TRUE(o.installed.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(unpack));

    // The programs named in capitals and with the old platform's ending; signatures are checked,
    // never installed.
    write(program + QStringLiteral("Presvo"), "old program");
    write(unpack + QStringLiteral("/PRESVO.EXE"), "new program");
    write(unpack + QStringLiteral("/Hastrel.exe"), "new copier");
    write(unpack + QStringLiteral("/SampleQuendra.mdb"), "new template");
    for (const char* name : {"/PRESVO.EXE", "/Hastrel.exe", "/SampleQuendra.mdb"})
        publisher.sign(unpack + QLatin1String(name));
    o = RunInstallCopier(program, unpack, key);
    EXPECT_EQ(o.message, QString());
    EXPECT_EQ(o.installed, (QStringList{"Hastrel", "Presvo", "SampleQuendra.mdb"}));
    EXPECT_EQ(read(program + QStringLiteral("Presvo")), QByteArray("new program"));
    EXPECT_EQ(read(program + QStringLiteral("Hastrel")), QByteArray("new copier"));
    EXPECT_FALSE(QFileInfo::exists(program + QStringLiteral("Presvo.sig")));
    EXPECT_FALSE(QFileInfo::exists(unpack));

    // Programs that are not the publisher's: nothing installed, the folder removed, the installed
    // program started as it was.
    const QMap<QString, QByteArray> installed = FolderDigest(program);
    const struct {
        const char* what;
        std::function<void()> sign;
        const char* message;
    } refused[] = {
        {"unsigned", [] {}, "更新檔案未經發行者簽章，程式未更新：Presvo"},
        {"another key", [&] { other.sign(unpack + QStringLiteral("/Presvo")); },
         "更新檔案的簽章不符，檔案可能遭到竄改，程式未更新：Presvo"},
        {"changed after signing",
         [&] {
             publisher.sign(unpack + QStringLiteral("/Presvo"));
             write(unpack + QStringLiteral("/Presvo"), "newer prograM");
         },
         "更新檔案的簽章不符，檔案可能遭到竄改，程式未更新：Presvo"},
    };
    for (const auto& c : refused) {
        write(unpack + QStringLiteral("/Presvo"), "newer program");
        c.sign();
        o = RunInstallCopier(program, unpack, key);
        EXPECT_EQ(o.message, QString::fromUtf8(c.message)) << c.what;
        EXPECT_TRUE(o.startProgram) << c.what;
        EXPECT_EQ(FolderDigest(program), installed) << c.what;
        EXPECT_FALSE(QFileInfo::exists(unpack)) << c.what;
    }
    // Without the publisher's key nothing can be shown to be the publisher's.
    write(unpack + QStringLiteral("/Presvo"), "newer program");
    publisher.sign(unpack + QStringLiteral("/Presvo"));
    o = RunInstallCopier(program, unpack, QString());
    EXPECT_EQ(o.message, QStringLiteral("未設定發行者公鑰 (PublisherKey)，無法檢查更新檔案，程式未更新。"));
    EXPECT_EQ(FolderDigest(program), installed);

    // A file that cannot be put in place (its name taken by a folder): named, nothing replaced, the
    // unpack folder kept for another attempt, the installed program started.
    write(unpack + QStringLiteral("/Presvo"), "newer program");
    publisher.sign(unpack + QStringLiteral("/Presvo"));
    write(unpack + QStringLiteral("/notes"), "notes");
    publisher.sign(unpack + QStringLiteral("/notes"));
    QDir().mkpath(program + QStringLiteral("notes/inside"));
    o = RunInstallCopier(program, unpack, key);
    EXPECT_TRUE(o.message.endsWith(program + QStringLiteral("notes"))) << o.message.toStdString();
    EXPECT_TRUE(o.startProgram);
    EXPECT_EQ(read(program + QStringLiteral("Presvo")), QByteArray("new program"));
    EXPECT_TRUE(QFileInfo::exists(unpack + QStringLiteral("/Presvo")));
}
} // namespace

namespace
{
// A program folder as the system manager's machine has it, and the folders of the working database.
struct BuildMachine {
    QTemporaryDir dir;
    Publisher publisher;
    QString program = dir.filePath(QStringLiteral("program/"));
    QString work = dir.filePath(QStringLiteral("data"));
    QString keyFile = dir.filePath(QStringLiteral("publisher.key"));
    BuildMachine()
    {
        WriteBytes(program + QStringLiteral("Presvo"), ProgramWithVersion("1.0.10.0"));
        WriteBytes(program + QStringLiteral("Hastrel"), "the copier");
        WriteBytes(program + QStringLiteral("SampleQuendra.mdb"), "the template");
        publisher.writeSecretKeyFile(keyFile);
    }
    PackageBuild build(const QString& password) const
    {
        PackageBuild b = PackageBuildInto(work, QStringLiteral("Presvo"));
        b.programFolder = program;
        b.version = QStringLiteral("1.0.10.0");
        b.secretKeyFile = keyFile;
        b.password = password;
        return b;
    }
};

TEST(UpdatePackage, BuiltSignedAndEncryptedWithThePackagePassword)
{
    BuildMachine m;
    const PackageBuild b = m.build(QStringLiteral("Kolvreta"));
    const BuildResult r = BuildUpdatePackage(b);
    ASSERT_TRUE(r.ok()) << r.refusal.toStdString() << r.code;
    EXPECT_EQ(ZipEntries(b.packagePath), (QStringList{"Hastrel", "Hastrel.sig", "Presvo", "Presvo.sig",
                                                      "SampleQuendra.mdb", "SampleQuendra.mdb.sig"}));
    EXPECT_EQ(ZipEncryption(b.packagePath), QList<int>(6, ZIP_EM_AES_256));
    EXPECT_EQ(read(b.versionFile), QByteArray("1.0.10.0\n"));
    // The copied main program leaves the build folder again; the other two stay.
    EXPECT_EQ(QDir(b.buildFolder).entryList(QDir::Files),
              (QStringList{"Hastrel", "Hastrel.sig", "SampleQuendra.mdb", "SampleQuendra.mdb.sig"}));

    // Read back with the password: the programs as built, each signed by the publisher.
    const QString unpack = m.work + QStringLiteral("/UnZip");
    const UnpackResult u = UnpackUpdatePackage(b.packagePath, unpack, QStringLiteral("Kolvreta"));
    ASSERT_EQ(u.code, 0) << u.message.toStdString();
    EXPECT_EQ(read(unpack + QStringLiteral("/Presvo")), ProgramWithVersion("1.0.10.0"));
    EXPECT_EQ(CheckPackageSignatures(unpack, m.publisher.publicText()), QString());
    EXPECT_TRUE(QFileInfo(unpack + QStringLiteral("/Hastrel")).isExecutable());

    // Without the password, with another, or not a package at all: refused, nothing left behind.
    const struct {
        const char* what;
        QString package, password;
        int code;
        const char* message;
    } unreadable[] = {
        {"no password", b.packagePath, QString(), 527, "檔案已略過處理\n更新檔案的密碼不符"},
        {"another password", b.packagePath, QStringLiteral("Kolvretb"), 527,
         "檔案已略過處理\n更新檔案的密碼不符"},
        {"not a package", b.versionFile, QStringLiteral("Kolvreta"), ZIP_ER_NOZIP,
         "發生錯誤，錯誤代碼： 19\n"},
    };
    for (const auto& c : unreadable) {
        const UnpackResult bad = UnpackUpdatePackage(c.package, unpack, c.password);
        EXPECT_EQ(bad.code, c.code) << c.what;
        EXPECT_TRUE(bad.message.startsWith(QString::fromUtf8(c.message))) << bad.message.toStdString();
        EXPECT_FALSE(QFileInfo::exists(unpack)) << c.what;
    }
}

TEST(UpdatePackage, RefusedWithoutThePublishersSecretKey)
{
    BuildMachine m;
    PackageBuild b = m.build(QString());
    b.secretKeyFile.clear();
    EXPECT_EQ(BuildUpdatePackage(b).refusal,
              QStringLiteral("未設定發行者私鑰檔 (PublisherSecretKeyFile)，無法簽署程式，未產生更新檔案。"));
    b.secretKeyFile = m.program + QStringLiteral("Hastrel"); // not a key
    EXPECT_EQ(BuildUpdatePackage(b).refusal,
              QStringLiteral("無法讀取發行者私鑰檔，未產生更新檔案：") + b.secretKeyFile);
    b = m.build(QString());
    QFile::remove(m.program + QStringLiteral("Hastrel"));
    EXPECT_EQ(BuildUpdatePackage(b).refusal,
              QStringLiteral("無法複製檔案，未產生更新檔案：") + m.program + "Hastrel");
    EXPECT_FALSE(QFileInfo::exists(b.packagePath));
    EXPECT_FALSE(QFileInfo::exists(b.versionFile));
}

TEST(UpdatePackage, InstallationStartsOnlyFromAnIntactPackageOfThePublisher)
{
    BuildMachine m;
    const PackageBuild b = m.build(QString());
    ASSERT_TRUE(BuildUpdatePackage(b).ok());
    const QByteArray genuine = read(b.packagePath);
    QTemporaryDir station;
    const QString program = station.filePath(QStringLiteral("program/"));
    const QString unpack = station.filePath(QStringLiteral("data/UnZip"));
    const QString package = station.filePath(QStringLiteral("data/PresvoUpdate.zip"));
    write(program + QStringLiteral("Presvo"), ProgramWithVersion("1.0.9.0"));
    write(program + QStringLiteral("Hastrel"), "the old copier");
    const QMap<QString, QByteArray> before = FolderDigest(program);

    // One changed byte in the install copier's data: it no longer unpacks, nothing is installed.
    QByteArray flipped = genuine;
    const qsizetype at = 30 + 7 + 2; // past the first entry's local header and name
    flipped[at] = char(flipped[at] ^ 0x20);
    write(package, flipped);
    const QString damaged =
        PrepareInstallation(package, unpack, program, QString(), m.publisher.publicText());
    EXPECT_TRUE(damaged.startsWith(QStringLiteral("處理發生錯誤\n"))) << damaged.toStdString();
    EXPECT_EQ(FolderDigest(program), before);
    EXPECT_FALSE(QFileInfo::exists(unpack));
    EXPECT_FALSE(QFileInfo::exists(package));

    // A package of folders and paths is no package.
    WriteZip(package, {{QStringLiteral("../Presvo"), "x"}});
    EXPECT_TRUE(PrepareInstallation(package, unpack, program, QString(), m.publisher.publicText())
                    .startsWith(QStringLiteral("處理發生錯誤\n")));
    EXPECT_EQ(FolderDigest(program), before);

    // Any unsigned file, not only a program: a settings file could bring another publisher's key.
    WriteZip(package, {{QStringLiteral("deployment.ini"), "[Deployment]\nPublisherKey=other\n"}});
    EXPECT_EQ(PrepareInstallation(package, unpack, program, QString(), m.publisher.publicText()),
              QStringLiteral("更新檔案未經發行者簽章，程式未更新：deployment.ini"));
    EXPECT_EQ(FolderDigest(program), before);

    // A signed package without the install copier.
    write(station.filePath(QStringLiteral("SampleQuendra.mdb")), "t");
    m.publisher.sign(station.filePath(QStringLiteral("SampleQuendra.mdb")));
    WriteZip(package,
             {{QStringLiteral("SampleQuendra.mdb"), "t"},
              {QStringLiteral("SampleQuendra.mdb.sig"), read(station.filePath("SampleQuendra.mdb.sig"))}});
    EXPECT_EQ(PrepareInstallation(package, unpack, program, QString(), m.publisher.publicText()),
              QStringLiteral("更新檔案中沒有安裝程式 Hastrel，程式未更新。"));
    EXPECT_EQ(FolderDigest(program), before);

    // The genuine package: the new copier is in place, the rest waits in the unpack folder.
    write(package, genuine);
    EXPECT_EQ(PrepareInstallation(package, unpack, program, QString(), m.publisher.publicText()), QString());
    EXPECT_EQ(read(program + QStringLiteral("Hastrel")), QByteArray("the copier"));
    EXPECT_TRUE(QFileInfo(program + QStringLiteral("Hastrel")).isExecutable());
    EXPECT_EQ(read(program + QStringLiteral("Presvo")), ProgramWithVersion("1.0.9.0"));
    EXPECT_EQ(QDir(unpack).entryList(QDir::Files),
              (QStringList{"Presvo", "Presvo.sig", "SampleQuendra.mdb", "SampleQuendra.mdb.sig"}));
    EXPECT_FALSE(QFileInfo::exists(package));
}
} // namespace
