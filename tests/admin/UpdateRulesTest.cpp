// The version order, the publisher's signatures and the installation of files that the update
// programs share.
#include "admin/UpdateRules.h"
#include "UpdateSupport.h"
#include "ZipSupport.h"
#include "admin/UpdatePackage.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sodium.h>

namespace
{
// Checks the rules and the package builder that the update programs share: version order, progress
// text, keys and signatures, building and unpacking a package, and the line shown for apt
// installations. The rule tests feed tables of inputs to functions and compare the returned text
// or flag. The package tests start from a BuildMachine, a temporary program folder with a
// publisher's key file, build a zip from it and read it back with UnpackUpdatePackage. A build
// needs the secret key file, while unpacking needs the public half of the same pair, so both come
// from one Publisher.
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
    // A file that cannot be opened gives "(missing)" and not an empty array, so a comparison can
    // tell it from an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

TEST(UpdateRules, VersionOrder)
{
    EXPECT_EQ(VersionOrderText(QStringLiteral("1.0.12.7")), QStringLiteral("001000012007"));
    // A version file ends in a line break, so white space around the text must not spoil the
    // parts.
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

TEST(UpdateRules, DownloadProgressSaysBytesRateAndTimeLeft)
{
    const struct {
        // A total of -1 means that the length is unknown. The rate is received bytes over elapsed
        // time, and the time left is the remainder over that rate: 20480 bytes in 10 s is 2048 B a
        // second, the other 3125248 bytes take 1526 s, which is 25 min 26 s.
        qint64 received, total, elapsedMs;
        // Units change at 1024, so 1000 stays "1000 B". From an hour upwards the seconds are
        // dropped: 9999000 bytes at 1000 a second are 9999 s, shown as 2 h 46 min. A finished
        // download shows no time left, and a rate of 0 must not be divided by.
        const char* text;
    } cases[] = {
        {0, 3145728, 0, "下載中... 0 B / 3.0 MB"},
        {512, -1, 999, "下載中... 512 B"}, // no rate before a second has passed
        {20480, 3145728, 10000, "下載中... 20.0 KB / 3.0 MB，每秒 2.0 KB，約剩 25 分 26 秒"},
        {1572864, -1, 3000, "下載中... 1.5 MB，每秒 512.0 KB"}, // no length: no time left
        {1048576, 104857600, 2000, "下載中... 1.0 MB / 100.0 MB，每秒 512.0 KB，約剩 3 分 18 秒"},
        {1000, 10000000, 1000, "下載中... 1000 B / 9.5 MB，每秒 1000 B，約剩 2 時 46 分"},
        {3145728, 3145728, 4000, "下載中... 3.0 MB / 3.0 MB，每秒 768.0 KB"},
        {0, 3145728, 60000, "下載中... 0 B / 3.0 MB，每秒 0 B"}, // nothing came: no time to promise
    };
    for (const auto& c : cases)
        EXPECT_EQ(DownloadProgressText(c.received, c.total, c.elapsedMs), QString::fromUtf8(c.text))
            << c.received << " of " << c.total;
}

TEST(UpdateRules, SignaturesOfThePublisherOnly)
{
    // sodium_init returns 1 when the library is already initialised and -1 on failure, so anything
    // from 0 up is good.
    ASSERT_GE(sodium_init(), 0);
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    unsigned char otherPk[crypto_sign_PUBLICKEYBYTES], otherSk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    crypto_sign_keypair(otherPk, otherSk);
    // The length is passed explicitly because a raw key may contain zero bytes, where a C string
    // would end.
    const QByteArray publicKey(reinterpret_cast<const char*>(pk), sizeof pk);
    const QByteArray secretKey(reinterpret_cast<const char*>(sk), sizeof sk);
    const QByteArray otherSecret(reinterpret_cast<const char*>(otherSk), sizeof otherSk);
    // A key may be written as hex or as base64; both give the same raw bytes, and text that is
    // neither gives an empty array.
    EXPECT_EQ(KeyFromText(QString::fromLatin1(publicKey.toHex())), publicKey);
    EXPECT_EQ(KeyFromText(QString::fromLatin1(publicKey.toBase64())), publicKey);
    EXPECT_TRUE(KeyFromText(QStringLiteral("not a key!")).isEmpty());

    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("Presvo"));
    write(program, QByteArray(200000, 'p'));
    // A file's signature is the signature of its bytes: the manifest is signed as files were.
    const QString signature = SignFile(program, secretKey);
    ASSERT_FALSE(signature.isEmpty());
    // Comparing two signatures works because libsodium's signing is deterministic: the same key
    // and bytes give the same result.
    EXPECT_EQ(signature, SignBytes(read(program), secretKey));
    EXPECT_TRUE(VerifyBytesSignature(read(program), signature, publicKey));
    // Another key's signature, a changed byte, no signature: refused.
    EXPECT_FALSE(VerifyBytesSignature(read(program), SignFile(program, otherSecret), publicKey));
    EXPECT_FALSE(VerifyBytesSignature(read(program), QString(), publicKey));
    // Same length as the signed file with one byte different, so the refusal rests on the content.
    QByteArray changed(200000, 'p');
    changed[123456] = 'q';
    EXPECT_FALSE(VerifyBytesSignature(changed, signature, publicKey));
    // A file that cannot be read gives an empty signature, which is why the good one is tested for
    // being non-empty first.
    EXPECT_EQ(SignFile(dir.filePath(QStringLiteral("missing")), secretKey), QString());
}

TEST(UpdateRules, PublisherKeyPairMadeOnce)
{
    QTemporaryDir dir;
    const QString keyFile = dir.filePath(QStringLiteral("publisher.key"));
    QString publicKey;
    // The function returns its error text, so an empty string means success; the public key comes
    // back through the pointer.
    ASSERT_EQ(WriteSigningKeyPair(keyFile, &publicKey), QString());
    const QFile::Permissions others =
        QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
    EXPECT_FALSE(QFile::permissions(keyFile) & others); // the owner's alone
    const QString file = dir.filePath(QStringLiteral("Presvo"));
    write(file, "program");
    // The key file holds text that KeyFromText can read, and a signature made with it must verify
    // under the public key returned above, which shows that the two halves belong together.
    const QString signature = SignFile(file, KeyFromText(QString::fromLatin1(read(keyFile))));
    EXPECT_TRUE(VerifyBytesSignature("program", signature, KeyFromText(publicKey)));
    // An existing key is never replaced.
    const QByteArray kept = read(keyFile);
    QString again;
    EXPECT_EQ(WriteSigningKeyPair(keyFile, &again), QStringLiteral("The file exists already: ") + keyFile);
    EXPECT_EQ(read(keyFile), kept);
}

} // namespace

namespace
{
// A program folder as the system manager's machine has it, and the folders of the working database.
struct BuildMachine {
    // Comes before the paths, which are initialised from it.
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
        // The file holds the secret half of this publisher, so packages built with it verify
        // against publisher.publicText().
        publisher.writeSecretKeyFile(keyFile);
    }
    PackageBuild build(const QString& password) const
    {
        // Fills in where the results go: packagePath, versionFile and buildFolder are used by the
        // tests without being set here. The lines after it add what to pack and how to sign it.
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
    // Each file with its own signature (for stations of earlier releases), and the signed manifest.
    EXPECT_EQ(ZipEntries(b.packagePath),
              (QStringList{"Hastrel", "Hastrel.sig", "Presvo", "Presvo.sig", "SampleQuendra.mdb",
                           "SampleQuendra.mdb.sig", "UpdateManifest.txt", "UpdateManifest.txt.sig"}));
    // Eight entries are three programs, their three signatures, the manifest and its signature;
    // all of them are encrypted, the manifest too.
    EXPECT_EQ(ZipEncryption(b.packagePath), QList<int>(8, ZIP_EM_AES_256));
    EXPECT_EQ(read(b.versionFile), QByteArray("1.0.10.0\n"));
    // The copied main program leaves the build folder again; the other two stay.
    EXPECT_EQ(QDir(b.buildFolder).entryList(QDir::Files),
              (QStringList{"Hastrel", "Hastrel.sig", "SampleQuendra.mdb", "SampleQuendra.mdb.sig",
                           "UpdateManifest.txt", "UpdateManifest.txt.sig"}));

    // Read back with the password: the programs as built, as the manifest describes them.
    const QString unpack = m.work + QStringLiteral("/UnZip");
    PackageCheck check;
    check.publisherKey = m.publisher.publicText();
    check.installedVersion = QStringLiteral("1.0.9.0");
    check.publishedVersion = QStringLiteral("1.0.10.0");
    const UnpackResult u = UnpackUpdatePackage(b.packagePath, unpack, QStringLiteral("Kolvreta"), check);
    ASSERT_EQ(u.code, 0) << u.message.toStdString();
    EXPECT_EQ(u.manifest.version, QStringLiteral("1.0.10.0"));
    EXPECT_EQ(read(unpack + QStringLiteral("/Presvo")), ProgramWithVersion("1.0.10.0"));
    // Spelled out in full to fix the format: name, size and hex digest on a line, with the main
    // program last. "the copier" is 10 bytes and "the template" 12.
    EXPECT_EQ(
        read(unpack + QStringLiteral("/UpdateManifest.txt")),
        "Presvo update manifest 1\nversion 1.0.10.0\nHastrel 10 " +
            QCryptographicHash::hash("the copier", QCryptographicHash::Sha256).toHex() + "\n" +
            "SampleQuendra.mdb 12 " +
            QCryptographicHash::hash("the template", QCryptographicHash::Sha256).toHex() + "\n" + "Presvo " +
            QByteArray::number(ProgramWithVersion("1.0.10.0").size()) + ' ' +
            QCryptographicHash::hash(ProgramWithVersion("1.0.10.0"), QCryptographicHash::Sha256).toHex() +
            "\n");
    EXPECT_TRUE(QFileInfo(unpack + QStringLiteral("/Hastrel")).isExecutable());

    // Without the password, with another, or not a package at all: refused, nothing left behind.
    const struct {
        const char* what;
        QString package, password;
        // The last row passes the plain version file as a zip, so libzip's own error number is
        // returned, and the same 19 appears in the message.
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
        const UnpackResult bad = UnpackUpdatePackage(c.package, unpack, c.password, check);
        EXPECT_EQ(bad.code, c.code) << c.what;
        EXPECT_TRUE(bad.message.startsWith(QString::fromUtf8(c.message))) << bad.message.toStdString();
        // The folder still holds the successful unpacking when the first row runs, so a refused
        // call has to clear away what was there before as well.
        EXPECT_FALSE(QFileInfo::exists(unpack)) << c.what;
    }
}

// A build with the face check's module carries it, signed like the programs, and it unpacks.
TEST(UpdatePackage, TheFaceModuleGoesWithTheProgramWhereTheBuildHasOne)
{
    BuildMachine m;
    // Written before the build, which picks the module up from the program folder without being
    // told; the other package test has no such file and gets eight entries.
    WriteBytes(m.program + FaceModuleName(), "the face check");
    const PackageBuild b = m.build(QStringLiteral("Kolvreta"));
    ASSERT_TRUE(BuildUpdatePackage(b).ok());
    EXPECT_TRUE(ZipEntries(b.packagePath).contains(FaceModuleName() + QStringLiteral(".sig")));
    PackageCheck check;
    check.publisherKey = m.publisher.publicText();
    check.installedVersion = QStringLiteral("1.0.9.0");
    check.publishedVersion = QStringLiteral("1.0.10.0");
    const QString unpack = m.work + QStringLiteral("/UnZip");
    const UnpackResult u = UnpackUpdatePackage(b.packagePath, unpack, QStringLiteral("Kolvreta"), check);
    ASSERT_EQ(u.code, 0) << u.message.toStdString();
    EXPECT_EQ(read(unpack + QLatin1Char('/') + FaceModuleName()), QByteArray("the face check"));
}

TEST(UpdatePackage, RefusedWithoutThePublishersSecretKey)
{
    BuildMachine m;
    PackageBuild b = m.build(QString());
    b.secretKeyFile.clear();
    EXPECT_EQ(BuildUpdatePackage(b).refusal,
              QStringLiteral("未設定發行者私鑰檔 (PublisherSecretKeyFile)，無法簽署程式，未產生更新檔案。"));
    // The file exists but its text is no key, and the message names its path, unlike the one for a
    // setting left empty.
    b.secretKeyFile = m.program + QStringLiteral("Hastrel"); // not a key
    EXPECT_EQ(BuildUpdatePackage(b).refusal,
              QStringLiteral("無法讀取發行者私鑰檔，未產生更新檔案：") + b.secretKeyFile);
    // Starts from a new PackageBuild because the key file of the old one was spoiled above.
    b = m.build(QString());
    QFile::remove(m.program + QStringLiteral("Hastrel"));
    EXPECT_EQ(BuildUpdatePackage(b).refusal,
              QStringLiteral("無法複製檔案，未產生更新檔案：") + m.program + "Hastrel");
    // A main program whose version could not be read gives no manifest.
    b = m.build(QString());
    // Hastrel is still missing from the step before, yet the version is what gets reported, so it
    // is checked before files are copied.
    b.version.clear();
    EXPECT_EQ(BuildUpdatePackage(b).refusal, QStringLiteral("主程式的版本無法讀取，未產生更新檔案。"));
    // Holds for all four attempts above: none may leave a package or a version file that could be
    // uploaded.
    EXPECT_FALSE(QFileInfo::exists(b.packagePath));
    EXPECT_FALSE(QFileInfo::exists(b.versionFile));
}

} // namespace

namespace
{
// A packaged installation's update line from apt's answer.
TEST(UpdateRules, PackagedInstallationsAskApt)
{
    // "(none)" for the installed version is read as empty. With no installed version the status
    // line has nothing to compare and consists of the fixed PackagedUpdateText() alone, as it does
    // for an empty answer.
    const struct {
        const char* policy;
        const char* installed;
        const char* candidate;
        const char* says;
    } cases[] = {
        {"presvo:\n  Installed: 1.0.0.1\n  Candidate: 1.0.0.2\n  Version table:\n     1.0.0.2 500\n",
         "1.0.0.1", "1.0.0.2", "套件庫有新版本 1.0.0.2（使用中版本 1.0.0.1）。"},
        {"presvo:\n  Installed: 1.0.0.2\n  Candidate: 1.0.0.2\n", "1.0.0.2", "1.0.0.2",
         "使用中版本 1.0.0.2 已是套件庫的最新版本。"},
        {"presvo:\n  Installed: (none)\n  Candidate: 1.0.0.2\n", "", "1.0.0.2", ""},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        const AptVersions v = ParseAptPolicy(QString::fromUtf8(c.policy));
        EXPECT_EQ(v.installed, QString::fromLatin1(c.installed));
        EXPECT_EQ(v.candidate, QString::fromLatin1(c.candidate));
        EXPECT_EQ(PackagedUpdateStatus(v), QString::fromUtf8(c.says) + PackagedUpdateText()) << c.policy;
    }
}
} // namespace
