#include "UpdateRules.h"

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

bool VerifyFileSignature(const QString& file, const QString& signature, const QByteArray& publicKey)
{
    if (!SodiumReady() || publicKey.size() != crypto_sign_PUBLICKEYBYTES) return false;
    QByteArray sig = QByteArray::fromBase64(signature.trimmed().toLatin1());
    if (sig.size() != crypto_sign_BYTES) return false;
    crypto_sign_state state;
    if (!hashFile(file, state)) return false;
    return crypto_sign_final_verify(&state, reinterpret_cast<unsigned char*>(sig.data()),
                                    reinterpret_cast<const unsigned char*>(publicKey.constData())) == 0;
}

namespace
{
bool renameOver(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}
} // namespace

QString InstallFiles(const QList<QPair<QString, QString>>& sourceAndTarget)
{
    QStringList temps;
    const auto removeTemps = [&temps] {
        for (const QString& t : temps)
            QFile::remove(t);
    };
    for (const auto& [source, target] : sourceAndTarget) {
        const QFileInfo t(target);
        if (t.exists() && !t.isFile()) {
            removeTemps();
            return QStringLiteral("無法更新檔案：") + target;
        }
        const QString temp = t.dir().filePath(QStringLiteral(".") + t.fileName() + QStringLiteral(".new"));
        QFile::remove(temp);
        if (!QFile::copy(source, temp)) {
            removeTemps();
            return QStringLiteral("無法複製檔案：") + source;
        }
        QFile::setPermissions(temp, QFile(source).permissions());
        temps << temp;
    }
    // The installed files step aside first, so that a failure can put every one of them back.
    QList<QPair<QString, QString>> asideFiles; // target, its copy aside
    const auto putBack = [&asideFiles] {
        for (const auto& [target, aside] : asideFiles)
            renameOver(aside, target);
    };
    for (const auto& [source, target] : sourceAndTarget) {
        if (!QFileInfo::exists(target)) continue;
        const QString aside = target + QStringLiteral(".old");
        if (!renameOver(target, aside)) {
            putBack();
            removeTemps();
            return QStringLiteral("無法更新檔案：") + target;
        }
        asideFiles << qMakePair(target, aside);
    }
    for (int i = 0; i < sourceAndTarget.size(); ++i)
        if (!renameOver(temps[i], sourceAndTarget[i].second)) {
            for (int k = 0; k < i; ++k)
                QFile::remove(sourceAndTarget[k].second);
            putBack();
            removeTemps();
            return QStringLiteral("無法更新檔案：") + sourceAndTarget[i].second;
        }
    for (const auto& [target, aside] : asideFiles)
        QFile::remove(aside);
    return {};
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

bool isSignature(const QFileInfo& f)
{
    return f.fileName().endsWith(kSignatureSuffix, Qt::CaseInsensitive);
}

QFileInfoList filesOf(const QString& folder)
{
    return QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                      QDir::Name);
}

QString readSignature(const QString& path)
{
    QFile f(path);
    return f.size() < 1024 && f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}
} // namespace

CopierOutcome RunInstallCopier(const QString& programFolder, const QString& unpackFolder,
                               const QString& publisherKey)
{
    CopierOutcome out;
    const QString unpack = QDir::cleanPath(unpackFolder);
    if (!QFileInfo(unpack).isDir()) {
        out.message = QDir::toNativeSeparators(unpack) + QStringLiteral("來源目錄不存在") + programFolder;
        return out;
    }
    // The program being replaced is the one to start again, new or (after a failure) as it was.
    out.startProgram = true;
    if (const QString refused = CheckPackageSignatures(unpack, publisherKey); !refused.isEmpty()) {
        out.message = refused;
        QDir(unpack).removeRecursively();
        return out;
    }
    QDir().mkpath(programFolder);
    QList<QPair<QString, QString>> files;
    const QFileInfoList entries = filesOf(unpack);
    for (const QFileInfo& e : entries) {
        if (isSignature(e)) continue;
        const QString name = InstalledName(e.fileName());
        files << qMakePair(e.filePath(), QDir(programFolder).filePath(name));
        out.installed << name;
    }
    if (const QString error = InstallFiles(files); !error.isEmpty()) {
        out.message = error;
        out.installed.clear();
        return out; // the unpack folder stays for another attempt
    }
    for (const QFileInfo& e : entries)
        QFile::remove(e.filePath());
    QDir().rmdir(unpack); // only when now empty: a sub-folder stays behind
    return out;
}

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

QString CheckPackageSignatures(const QString& folder, const QString& publisherKey)
{
    const QByteArray key = KeyFromText(publisherKey);
    if (key.size() != crypto_sign_PUBLICKEYBYTES)
        return QStringLiteral("未設定發行者公鑰 (PublisherKey)，無法檢查更新檔案，程式未更新。");
    for (const QFileInfo& f : filesOf(folder)) {
        if (isSignature(f)) continue;
        // Every file, not only the programs: a settings file could otherwise bring another key.
        const QString signature = f.filePath() + kSignatureSuffix;
        if (!QFileInfo::exists(signature))
            return QStringLiteral("更新檔案未經發行者簽章，程式未更新：") + f.fileName();
        if (!VerifyFileSignature(f.filePath(), readSignature(signature), key))
            return QStringLiteral("更新檔案的簽章不符，檔案可能遭到竄改，程式未更新：") + f.fileName();
    }
    return {};
}

namespace
{
UnpackResult unpackFailure(int code, const QString& reason)
{
    UnpackResult r;
    r.code = code;
    if (code == 526)
        r.message = QStringLiteral("處理發生錯誤");
    else if (code == 527)
        r.message = QStringLiteral("檔案已略過處理");
    else
        r.message = QStringLiteral("發生錯誤，錯誤代碼： %1").arg(code);
    r.message += QLatin1Char('\n') + reason;
    return r;
}

QString zipReason(int libzipCode)
{
    return ZipErrorText(libzipCode);
}

// Extracts the entry into the file; 0, 526 or 527.
int extractEntry(zip_t* za, zip_uint64_t index, const QString& out, QString* reason)
{
    const int code = ExtractZipEntry(za, index, out);
    if (code == 0) return 0;
    if (code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD) {
        *reason = QStringLiteral("更新檔案的密碼不符");
        return 527;
    }
    *reason = code > 0 ? QStringLiteral("更新檔案已損毀：") + zipReason(code)
                       : QStringLiteral("無法寫入檔案：") + out;
    return 526;
}
} // namespace

UnpackResult UnpackUpdatePackage(const QString& package, const QString& unpackFolder, const QString& password)
{
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(package).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
    if (!za) return unpackFailure(err ? err : 1, QStringLiteral("無法讀取更新檔案：") + zipReason(err));
    if (!password.isEmpty()) zip_set_default_password(za, password.toUtf8().constData());
    const zip_int64_t count = zip_get_num_entries(za, 0);
    QStringList names;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        const QString name = raw ? QString::fromUtf8(raw) : QString();
        // The entries lie at the package's root: a folder or a path is not part of a package.
        // PathInside also refuses a name Qt would take as its own (":…") and control characters.
        if (PathInside(unpackFolder, {name}).isEmpty()) {
            zip_discard(za);
            return unpackFailure(526, QStringLiteral("更新檔案含有不屬於更新的項目：") + name);
        }
        names << name;
    }
    QDir(unpackFolder).removeRecursively();
    if (!ForceFolder(unpackFolder)) {
        zip_discard(za);
        return unpackFailure(526, QStringLiteral("無法建立資料夾：") + unpackFolder);
    }
    for (zip_int64_t i = 0; i < count; ++i) {
        const QString out = PathInside(unpackFolder, {names[int(i)]});
        QString reason;
        if (const int code = extractEntry(za, static_cast<zip_uint64_t>(i), out, &reason)) {
            zip_discard(za);
            QDir(unpackFolder).removeRecursively();
            return unpackFailure(code, reason);
        }
        const QString installed = InstalledName(names[int(i)]);
        if (installed == QLatin1String("Presvo") || installed == QLatin1String("Hastrel"))
            QFile::setPermissions(out, QFile::permissions(out) | QFile::ExeOwner | QFile::ExeGroup |
                                           QFile::ExeOther);
    }
    zip_discard(za);
    return {};
}

QString PrepareInstallation(const QString& package, const QString& unpackFolder, const QString& programFolder,
                            const QString& password, const QString& publisherKey)
{
    const UnpackResult unpacked = UnpackUpdatePackage(package, unpackFolder, password);
    QFile::remove(package);
    if (unpacked.code != 0) return unpacked.message;
    const auto refuse = [&unpackFolder](const QString& text) {
        QDir(unpackFolder).removeRecursively();
        return text;
    };
    if (const QString refused = CheckPackageSignatures(unpackFolder, publisherKey); !refused.isEmpty())
        return refuse(refused);
    QString copier;
    for (const QFileInfo& f : filesOf(unpackFolder))
        if (InstalledName(f.fileName()) == QLatin1String("Hastrel")) copier = f.filePath();
    if (copier.isEmpty()) return refuse(QStringLiteral("更新檔案中沒有安裝程式 Hastrel，程式未更新。"));
    if (const QString error =
            InstallFiles({{copier, QDir(programFolder).filePath(QStringLiteral("Hastrel"))}});
        !error.isEmpty())
        return refuse(error);
    QFile::remove(copier);
    QFile::remove(copier + kSignatureSuffix);
    return {};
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
    const QDir build(b.buildFolder);
    const QStringList names{QStringLiteral("Hastrel"), QStringLiteral("SampleQuendra.mdb"), b.baseName};
    QList<ZipItem> entries;
    for (const QString& name : names) {
        const QString source = b.programFolder + name;
        const QString copy = build.filePath(name);
        // A package without one of its programs would be no update: a missing file stops the build.
        QFile::remove(copy);
        if (!QFile::copy(source, copy)) {
            r.refusal = QStringLiteral("無法複製檔案，未產生更新檔案：") + source;
            return r;
        }
        const QString signature = SignFile(copy, secretKey);
        if (signature.isEmpty() || !writeText(copy + kSignatureSuffix, signature.toLatin1() + '\n')) {
            r.refusal = QStringLiteral("無法簽署檔案，未產生更新檔案：") + copy;
            return r;
        }
        entries.push_back({name, copy});
        entries.push_back({name + kSignatureSuffix, copy + kSignatureSuffix});
    }
    r.code = WriteZip(b.packagePath, entries, b.password);
    if (r.code != 0) QFile::remove(b.packagePath);
    QFile::remove(build.filePath(b.baseName));
    QFile::remove(build.filePath(b.baseName) + kSignatureSuffix);
    if (r.code == 0 && !writeText(b.versionFile, b.version.toUtf8() + '\n'))
        r.refusal = QStringLiteral("無法寫入版本檔案：") + b.versionFile;
    return r;
}
