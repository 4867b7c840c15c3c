// Update packages from outside. The first byte chooses what the rest is:
//  - even: a whole package, unpacked with and without a password; nothing is written outside the
//    unpack folder (no manifest of the fuzzer's can carry the publisher's signature);
//  - odd: the text of a manifest, which the harness signs with a publisher's key of its own and
//    packs with a release's files (those it names, and at times another); then the manifest check, the unpacking, the install copier's
//    check and its installation run, and nothing but the program's own files reaches the program
//    folder.
#include "FuzzSupport.h"
#include "admin/UpdateManifest.h"
#include "admin/UpdatePackage.h"
#include "admin/UpdateRules.h"
#include "common/Files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <sodium.h>

namespace
{
struct Key {
    QByteArray publicKey, secretKey;
    Key()
    {
        if (sodium_init() < 0) return;
        unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
        crypto_sign_keypair(pk, sk);
        publicKey = QByteArray(reinterpret_cast<const char*>(pk), sizeof pk);
        secretKey = QByteArray(reinterpret_cast<const char*>(sk), sizeof sk);
    }
};

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Every path below the folder is one of the allowed ones or inside one of the allowed folders.
void requireOnly(const QString& folder, const QStringList& allowed, const char* property)
{
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        bool ok = false;
        for (const QString& a : allowed)
            ok = ok || p == QDir::cleanPath(a) || p.startsWith(QDir::cleanPath(a) + QLatin1Char('/'));
        if (!ok) std::fprintf(stderr, "%s\n", qPrintable(p));
        Require(ok, property);
    }
}

void rawPackage(const QString& dir, const QByteArray& bytes)
{
    const QString package = dir + QStringLiteral("/PresvoUpdate.zip");
    if (!writeFile(package, bytes)) return;
    const QString unpack = dir + QStringLiteral("/UnZip");
    static const Key key;
    PackageCheck check;
    check.publisherKey = QString::fromLatin1(key.publicKey.toBase64());
    for (const QString& password : {QString(), QStringLiteral("Kolvreta")}) {
        const UnpackResult r = UnpackUpdatePackage(package, unpack, password, check);
        Require(r.code != 0, "only a signed manifest unpacks");
        requireOnly(dir, {package}, "nothing outside the unpack folder, nothing left on a refusal");
    }
}

void signedManifest(const QString& dir, const QByteArray& text)
{
    static const Key key;
    const QString build = dir + QStringLiteral("/build");
    QDir().mkpath(build);
    QByteArray program = QByteArray(64, 'x') + "\x7f" "PRESVO_VERSION:1.0.10.0" + QByteArray(1, '\0');
    const QList<QPair<QString, QByteArray>> files{
        {QStringLiteral("Presvo"), program},
        {QStringLiteral("Hastrel"), "copier"},
        {QStringLiteral("SampleQuendra.mdb"), "template"},
        {QStringLiteral("deployment.ini"), "[Deployment]\nPublisherKey=x\n"},
        {ManifestEntryName(), text},
        {SignatureNameOf(ManifestEntryName()), SignBytes(text, key.secretKey).toLatin1()}};
    QList<ZipItem> items;
    for (const auto& [name, bytes] : files) {
        // A file the manifest does not mention is left out now and then, so that whole releases pass.
        if (!text.contains(name.toUtf8()) && !name.startsWith(ManifestEntryName()) && text.size() % 3 != 0)
            continue;
        if (!writeFile(build + QLatin1Char('/') + name, bytes)) return;
        items.push_back({name, build + QLatin1Char('/') + name});
    }
    const QString package = dir + QStringLiteral("/PresvoUpdate.zip");
    if (WriteZip(package, items) != 0) return;
    const QString unpack = dir + QStringLiteral("/UnZip");
    const QString programFolder = dir + QStringLiteral("/program/");
    QDir().mkpath(programFolder);
    writeFile(programFolder + QStringLiteral("Presvo"), QByteArray("old \x7f" "PRESVO_VERSION:1.0.9.0") + '\0');
    PackageCheck check;
    check.publisherKey = QString::fromLatin1(key.publicKey.toBase64());
    check.installedVersion = QStringLiteral("1.0.9.0");
    check.publishedVersion = QStringLiteral("1.0.10.0");
    const QString refused = PrepareInstallation(package, unpack, programFolder, QString(), check);
    requireOnly(dir, {build, unpack, programFolder}, "nothing outside the unpack and program folders");
    if (!refused.isEmpty()) return;
    RunInstallCopier(programFolder, unpack, check.publisherKey);
    for (const QString& name : QDir(programFolder).entryList(QDir::Files | QDir::Hidden))
        Require(IsKnownPackageFile(name, QStringLiteral("Presvo")) || name.startsWith(QLatin1Char('.')),
                "only the program's own files installed");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    QTemporaryDir dir;
    // Written relative to the working folder, a file would land here and be seen by the checks.
    QDir::setCurrent(dir.path());
    const QByteArray rest = Bytes(data + 1, size - 1);
    if (data[0] % 2 == 0) {
        rawPackage(dir.path(), rest);
        return 0;
    }
    QString reason;
    if (const std::optional<UpdateManifest> m = ParseManifest(rest, &reason)) {
        const std::optional<UpdateManifest> again = ParseManifest(ManifestText(*m), &reason);
        Require(again && ManifestText(*again) == ManifestText(*m), "a manifest reads back as written");
    }
    signedManifest(dir.path(), rest);
    return 0;
}
