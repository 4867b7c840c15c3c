#include "UpdateRules.h"

#include "admin/UpdateManifest.h"
#include "app/DataModule.h"
#include "common/ErrorTexts.h"
#include "common/Files.h"
#include "common/IniFile.h"
#include "common/PasswordHash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>
#include <cstdio>
#include <sodium.h>
#include <zip.h>

namespace
{
// The Ed25519ph state fed with the whole file; false when it cannot be read.
bool hashFile(const QString& file, crypto_sign_state& state)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return false;
    crypto_sign_init(&state);
    QByteArray block(1 << 16, Qt::Uninitialized);
    for (qint64 n; (n = f.read(block.data(), block.size())) > 0;)
        crypto_sign_update(&state, reinterpret_cast<const unsigned char*>(block.constData()),
                           static_cast<unsigned long long>(n));
    return f.error() == QFile::NoError;
}
} // namespace

QString VersionOrderText(const QString& version)
{
    QStringList parts = version.split(QLatin1Char('.'));
    if (parts.size() != 4) return {};
    parts[3] = parts[3].trimmed();
    QString out;
    for (const QString& p : parts) {
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,3}$"));
        if (!digits.match(p).hasMatch()) return {};
        out += QStringLiteral("%1").arg(p.toInt(), 3, 10, QLatin1Char('0'));
    }
    return out;
}

bool IsNewerVersion(const QString& remote, const QString& installed)
{
    const QString r = VersionOrderText(remote);
    const QString i = VersionOrderText(installed);
    return !r.isEmpty() && !i.isEmpty() && r > i;
}

QByteArray KeyFromText(const QString& text)
{
    const QByteArray t = text.trimmed().toLatin1();
    static const QRegularExpression hex(QStringLiteral("^([0-9a-fA-F]{2})+$"));
    if (hex.match(QString::fromLatin1(t)).hasMatch()) return QByteArray::fromHex(t);
    const auto decoded = QByteArray::fromBase64Encoding(t, QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? *decoded : QByteArray();
}

QString WritePublisherKeyPair(const QString& secretKeyFile, QString* publicKey)
{
    if (!SodiumReady()) return QStringLiteral("libsodium could not be started.");
    if (QFileInfo::exists(secretKeyFile)) return QStringLiteral("The file exists already: ") + secretKeyFile;
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    QFile f(secretKeyFile);
    const QByteArray text = QByteArray(reinterpret_cast<const char*>(sk), sizeof sk).toBase64() + '\n';
    sodium_memzero(sk, sizeof sk);
    const bool written = f.open(QIODevice::NewOnly | QIODevice::WriteOnly) &&
                         f.setPermissions(QFile::ReadOwner | QFile::WriteOwner) &&
                         f.write(text) == text.size();
    f.close();
    if (!written) {
        f.remove();
        return QStringLiteral("The secret key file could not be written: ") + secretKeyFile;
    }
    *publicKey = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(pk), sizeof pk).toBase64());
    return {};
}

QString SignFile(const QString& file, const QByteArray& secretKey)
{
    if (!SodiumReady() || secretKey.size() != crypto_sign_SECRETKEYBYTES) return {};
    crypto_sign_state state;
    if (!hashFile(file, state)) return {};
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_final_create(&state, sig, nullptr,
                             reinterpret_cast<const unsigned char*>(secretKey.constData()));
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(sig), sizeof sig).toBase64());
}

QString InstalledName(const QString& entryName)
{
    const QString lower = entryName.toLower();
    if (lower == QLatin1String("presvo.exe") || lower == QLatin1String("presvo"))
        return QStringLiteral("Presvo");
    if (lower == QLatin1String("hastrel.exe") || lower == QLatin1String("hastrel"))
        return QStringLiteral("Hastrel");
    return entryName;
}

namespace
{
const QString kSignatureSuffix = QStringLiteral(".sig");
} // namespace

QString UpdatePackageName(const QString& baseName)
{
    return baseName + QStringLiteral("Update.zip");
}

QString VersionFileName(const QString& baseName)
{
    return baseName + QStringLiteral("Ver.txt");
}

QString UpdateWorkFolder(const QString& settingsFile)
{
    return IniFile(settingsFile)
        .read(QStringLiteral("Base"), QStringLiteral("DataBaseLocationPath"), QString(),
              DataModule::defaultDataFolder());
}

namespace
{
bool writeText(const QString& path, const QByteArray& bytes)
{
    QSaveFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit();
}
} // namespace

PackageBuild PackageBuildInto(const QString& folder, const QString& baseName)
{
    PackageBuild b;
    b.baseName = baseName;
    b.buildFolder = folder + QStringLiteral("/update");
    b.packagePath = folder + QLatin1Char('/') + UpdatePackageName(baseName);
    b.versionFile = folder + QLatin1Char('/') + VersionFileName(baseName);
    return b;
}

BuildResult BuildUpdatePackage(const PackageBuild& b)
{
    BuildResult r;
    if (b.secretKeyFile.trimmed().isEmpty()) {
        r.refusal =
            QStringLiteral("未設定發行者私鑰檔 (PublisherSecretKeyFile)，無法簽署程式，未產生更新檔案。");
        return r;
    }
    QFile keyFile(b.secretKeyFile);
    const QByteArray secretKey = keyFile.open(QIODevice::ReadOnly)
                                     ? KeyFromText(QString::fromLatin1(keyFile.read(4096)))
                                     : QByteArray();
    if (secretKey.size() != crypto_sign_SECRETKEYBYTES) {
        r.refusal = QStringLiteral("無法讀取發行者私鑰檔，未產生更新檔案：") + b.secretKeyFile;
        return r;
    }
    if (!ForceFolder(b.buildFolder)) {
        r.refusal = QStringLiteral("無法建立資料夾：") + b.buildFolder;
        return r;
    }
    UpdateManifest manifest;
    manifest.version = b.version.trimmed();
    if (VersionOrderText(manifest.version).isEmpty()) {
        r.refusal = QStringLiteral("主程式的版本無法讀取，未產生更新檔案。");
        return r;
    }
    const QDir build(b.buildFolder);
    QList<ZipItem> entries;
    for (const QString& name : {QStringLiteral("Hastrel"), QStringLiteral("SampleQuendra.mdb"), b.baseName}) {
        const QString source = b.programFolder + name;
        const QString copy = build.filePath(name);
        // A package without one of its programs would be no update: a missing file stops the build.
        QFile::remove(copy);
        if (!QFile::copy(source, copy)) {
            r.refusal = QStringLiteral("無法複製檔案，未產生更新檔案：") + source;
            return r;
        }
        manifest.files.push_back({name, QFileInfo(copy).size(), FileSha256(copy)});
        entries.push_back({name, copy});
    }
    // The manifest last, then each file's own signature as well: stations of earlier releases
    // check those, and they can update to this one.
    if (!writeText(build.filePath(ManifestEntryName()), ManifestText(manifest))) {
        r.refusal = QStringLiteral("無法寫入檔案，未產生更新檔案：") + build.filePath(ManifestEntryName());
        return r;
    }
    entries.push_back({ManifestEntryName(), build.filePath(ManifestEntryName())});
    for (qsizetype i = 0, n = entries.size(); i < n; ++i) {
        const QString copy = entries[i].file;
        const QString signature = SignFile(copy, secretKey);
        if (signature.isEmpty() || !writeText(copy + kSignatureSuffix, signature.toLatin1() + '\n')) {
            r.refusal = QStringLiteral("無法簽署檔案，未產生更新檔案：") + copy;
            return r;
        }
        entries.push_back({entries[i].name + kSignatureSuffix, copy + kSignatureSuffix});
    }
    r.code = WriteZip(b.packagePath, entries, b.password);
    if (r.code != 0) QFile::remove(b.packagePath);
    QFile::remove(build.filePath(b.baseName));
    QFile::remove(build.filePath(b.baseName) + kSignatureSuffix);
    if (r.code == 0 && !writeText(b.versionFile, b.version.toUtf8() + '\n'))
        r.refusal = QStringLiteral("無法寫入版本檔案：") + b.versionFile;
    return r;
}
