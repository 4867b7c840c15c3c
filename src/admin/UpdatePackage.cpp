#include "UpdatePackage.h"
#include "platform/System.h"

#include "admin/Installation.h"
#include "admin/UpdateRules.h"
#include "common/AppState.h"
#include "common/Deployment.h"
#include "common/ErrorTexts.h"
#include "common/Files.h"
#include "common/InstanceGuard.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <optional>
#include <sodium.h>
#include <zip.h>

namespace
{
// Codes 526 and 527 have fixed texts and other codes are shown as a number; the reason follows on
// a second line in each case.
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

UnpackResult refusal(const QString& text)
{
    UnpackResult r;
    r.code = kPackageRefused;
    r.message = text;
    return r;
}

// A libzip code as the updater's failure: a password that does not fit, or damage.
UnpackResult entryFailure(int code, const QString& name)
{
    // A positive code is libzip's and is reported as damage with `name` as the entry. Any other
    // code is reported as a failed write, for which extractListed passes the output path as
    // `name`.
    if (code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD)
        return unpackFailure(527, QStringLiteral("更新檔案的密碼不符"));
    return unpackFailure(526, code > 0 ? QStringLiteral("更新檔案已損毀：") + ZipErrorText(code) +
                                             QStringLiteral("：") + name
                                       : QStringLiteral("無法寫入檔案：") + name);
}

// The entry's bytes, at most `cap` of them: 0, libzip's code, or ZIP_ER_INCONS for a longer entry.
int readEntry(zip_t* za, zip_int64_t index, qint64 cap, QByteArray* out)
{
    zip_file_t* zf = zip_fopen_index(za, zip_uint64_t(index), 0);
    if (!zf) {
        const int code = zip_error_code_zip(zip_get_error(za));
        // Zero would read as success to the caller, so an open failure without a code becomes
        // ZIP_ER_READ.
        return code ? code : ZIP_ER_READ;
    }
    // One byte more than the cap is requested, to tell a full entry from one that is too long.
    // With a cap of 1024, an entry of 1024 bytes ends with total 1024 and passes; a longer one
    // reaches 1025 and gives ZIP_ER_INCONS. The size stated in the archive is not relied on.
    out->resize(cap + 1);
    qint64 total = 0;
    zip_int64_t n = 0;
    while (total <= cap && (n = zip_fread(zf, out->data() + total, zip_uint64_t(cap + 1 - total))) > 0)
        total += n;
    // The error belongs to the open entry, so it has to be fetched before zip_fclose frees it.
    const int code = n < 0 ? zip_error_code_zip(zip_file_get_error(zf)) : 0;
    zip_fclose(zf);
    if (n < 0) return code ? code : ZIP_ER_READ;
    if (total > cap) return ZIP_ER_INCONS;
    out->resize(total);
    return 0;
}

bool sameName(const QString& a, const QString& b)
{
    // Archive entries are matched without regard to case, as ParseManifest does for duplicates;
    // files are still written under the manifest's spelling.
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

struct Entries {
    QStringList names;
    // Indexes into the archive, which are also positions in `names`; -1 means not found.
    zip_int64_t manifest = -1, signature = -1;
};

// The names of the archive's entries, each one plain name; their count within the cap.
std::optional<UnpackResult> scanEntries(zip_t* za, const QString& unpackFolder, Entries* e)
{
    const zip_int64_t count = zip_get_num_entries(za, 0);
    // The cap counts every entry, the manifest and signatures included. A package from
    // BuildUpdatePackage has 8: three files, the manifest and a signature for each of the four.
    if (count > kMaxPackageEntries) return refusal(QStringLiteral("更新檔案的項目過多，程式未更新。"));
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(za, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        const QString name = raw ? QString::fromUtf8(raw) : QString();
        // The entries lie at the package's root: a folder or a path is not part of a package.
        // PathInside also refuses a name Qt would take as its own (":…") and control characters.
        if (PathInside(unpackFolder, {name}).isEmpty())
            return unpackFailure(526, QStringLiteral("更新檔案含有不屬於更新的項目：") + name);
        // If the name occurs twice the later index is kept, and the earlier entry has to pass
        // matchEntries like any other.
        if (sameName(name, ManifestEntryName())) e->manifest = i;
        if (sameName(name, SignatureNameOf(ManifestEntryName()))) e->signature = i;
        e->names << name;
    }
    if (e->manifest < 0 || e->signature < 0)
        return refusal(QStringLiteral("更新檔案沒有發行者簽署的檔案清單，可能是舊格式的更新檔案，程式未更新。"
                                      "請向發行者取得新版的更新檔案。"));
    return std::nullopt;
}

// Each entry is the manifest, its signature, a listed file of the listed size, or the signature of
// a listed file (kept for stations of earlier releases; never unpacked). Every listed file is
// there. The index of each listed file's entry, in the manifest's order.
std::optional<UnpackResult> matchEntries(zip_t* za, const Entries& e, const UpdateManifest& m,
                                         QList<zip_int64_t>* indexes)
{
    *indexes = QList<zip_int64_t>(m.files.size(), -1);
    for (zip_int64_t i = 0; i < e.names.size(); ++i) {
        if (i == e.manifest || i == e.signature) continue;
        const QString& name = e.names[int(i)];
        bool known = false;
        for (qsizetype f = 0; f < m.files.size() && !known; ++f) {
            // A listed file's own signature is accepted but gets no index, so extractListed does
            // not write it.
            if (sameName(name, SignatureNameOf(m.files[f].name))) known = true;
            if (!sameName(name, m.files[f].name)) continue;
            zip_stat_t st;
            zip_stat_init(&st);
            // An index already set means a second entry of the same name, which is refused just
            // like a different size. The size here is only what the archive states; extractListed
            // measures the written file.
            if (zip_stat_index(za, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
                qint64(st.size) != m.files[f].size || (*indexes)[f] >= 0)
                return refusal(QStringLiteral("更新檔案與清單不符，檔案可能遭到竄改，程式未更新：") + name);
            (*indexes)[f] = i;
            known = true;
        }
        if (!known) return refusal(QStringLiteral("更新檔案含有清單以外的檔案，程式未更新：") + name);
    }
    for (qsizetype f = 0; f < m.files.size(); ++f)
        if ((*indexes)[f] < 0)
            return refusal(QStringLiteral("更新檔案缺少清單中的檔案，程式未更新：") + m.files[f].name);
    return std::nullopt;
}

// The listed files written out, each stopped at its size, then compared with the manifest.
std::optional<UnpackResult> extractListed(zip_t* za, const UpdateManifest& m,
                                          const QList<zip_int64_t>& indexes, const QString& unpackFolder)
{
    for (qsizetype f = 0; f < m.files.size(); ++f) {
        const ManifestFile& file = m.files[f];
        const QString out = PathInside(unpackFolder, {file.name});
        // The output name comes from the manifest, not from the archive, so an entry spelled in
        // another case is written as the manifest spells it.
        if (const int code = ExtractZipEntry(za, quint64(indexes[f]), out, file.size))
            return entryFailure(code, code > 0 ? file.name : out);
        // Size and digest are taken from the file on disk after writing, so an incomplete write is
        // caught as well as altered content.
        if (QFileInfo(out).size() != file.size || FileSha256(out) != file.sha256)
            return refusal(QStringLiteral("更新檔案與清單不符，檔案可能遭到竄改，程式未更新：") + file.name);
        const QString installed = InstalledName(file.name);
        if (installed == QLatin1String("Presvo") || installed == QLatin1String("Hastrel"))
            QFile::setPermissions(out, QFile::permissions(out) | QFile::ExeOwner | QFile::ExeGroup |
                                           QFile::ExeOther);
    }
    return std::nullopt;
}

// The main program of the package carries the version its manifest gives.
QString checkProgramVersion(const QString& folder, const UpdateManifest& m, const QString& baseName)
{
    for (const ManifestFile& f : m.files) {
        const QString installed = InstalledName(f.name);
        const QString path = QDir(folder).filePath(f.name);
        // A listed program that is not in the folder is passed over, because CheckUnpackedPackage
        // allows listed files to be missing.
        if ((installed != QLatin1String("Presvo") && installed != baseName) || !QFileInfo::exists(path))
            continue;
        QString version;
        // A program without a readable version leaves `version` empty for the comparison below,
        // and the message then shows (無) in its place.
        try {
            version = FileVersionText(path);
        } catch (const VersionError&) {
        }
        if (VersionOrderText(version) != VersionOrderText(m.version))
            return QStringLiteral("更新檔案中主程式的版本 %1 與清單的版本 %2 不符，程式未更新。")
                .arg(version.isEmpty() ? QStringLiteral("(無)") : version, m.version);
    }
    return {};
}

UnpackResult unpackOpen(zip_t* za, const QString& unpackFolder, const QString& password,
                        const PackageCheck& check)
{
    if (!password.isEmpty()) zip_set_default_password(za, password.toUtf8().constData());
    Entries e;
    if (std::optional<UnpackResult> r = scanEntries(za, unpackFolder, &e)) return *r;
    QByteArray text, signature;
    if (const int code = readEntry(za, e.manifest, kMaxManifestBytes, &text))
        return entryFailure(code, ManifestEntryName());
    if (const int code = readEntry(za, e.signature, 1024, &signature))
        return entryFailure(code, SignatureNameOf(ManifestEntryName()));
    UnpackResult out;
    if (const QString refused = ReadSignedManifest(text, signature, check, &out.manifest); !refused.isEmpty())
        return refusal(refused);
    QList<zip_int64_t> indexes;
    if (std::optional<UnpackResult> r = matchEntries(za, e, out.manifest, &indexes)) return *r;
    // Only now is anything written, into a folder of this user's alone.
    if (const QString refused = UnpackFolderRefusal(unpackFolder); !refused.isEmpty())
        return unpackFailure(526, refused);
    QDir(unpackFolder).removeRecursively();
    if (!ForceFolder(QFileInfo(unpackFolder).absolutePath()) ||
        !QDir().mkdir(unpackFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return unpackFailure(526, QStringLiteral("無法建立資料夾：") + unpackFolder);
    if (!WriteFileDurably(PathInside(unpackFolder, {ManifestEntryName()}), text) ||
        !WriteFileDurably(PathInside(unpackFolder, {SignatureNameOf(ManifestEntryName())}), signature))
        return unpackFailure(526, QStringLiteral("無法寫入檔案：") + unpackFolder);
    if (std::optional<UnpackResult> r = extractListed(za, out.manifest, indexes, unpackFolder)) return *r;
    if (const QString refused = checkProgramVersion(unpackFolder, out.manifest, check.baseName);
        !refused.isEmpty())
        return refusal(refused);
    return out;
}
} // namespace

QString UnpackFolderRefusal(const QString& folder)
{
    const QFileInfo f(folder);
    // A link would have the removal and the unpacking work on what it names; another user's folder
    // would have that user swap the files between the check and the copy.
    if (f.isSymLink() || (f.exists() && (!f.isDir() || f.ownerId() != sys::CurrentUser())))
        return QStringLiteral("更新用的暫存資料夾不安全（連結或他人所有），程式未更新：") + folder;
    return {};
}

UnpackResult UnpackUpdatePackage(const QString& package, const QString& unpackFolder, const QString& password,
                                 const PackageCheck& check)
{
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(package).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
    // Code 0 means success in UnpackResult, so a failed open without a code is reported as 1.
    if (!za) return unpackFailure(err ? err : 1, QStringLiteral("無法讀取更新檔案：") + ZipErrorText(err));
    UnpackResult r = unpackOpen(za, unpackFolder, password, check);
    // zip_discard closes the archive without writing anything back. `r` holds its own copies of
    // names and texts and outlives it.
    zip_discard(za);
    // Cleaning up here covers every early return of unpackOpen, so those returns need no cleanup
    // of their own.
    if (r.code != 0) QDir(unpackFolder).removeRecursively();
    return r;
}

namespace
{
// Hidden and system files are included so that CheckUnpackedPackage also sees, and refuses, an
// unlisted file of that kind. Folders are not returned.
QFileInfoList filesOf(const QString& folder)
{
    return QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                      QDir::Name);
}

// A missing, unreadable or oversized file gives an empty array, which ReadSignedManifest then
// refuses: an empty signature has the wrong length, and an empty text has no heading.
QByteArray readCapped(const QString& path, qint64 cap)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.size() <= cap ? f.readAll() : QByteArray();
}

bool isManifestFile(const QString& name)
{
    return name == ManifestEntryName() || name == SignatureNameOf(ManifestEntryName());
}
} // namespace

// The walk goes over the files in the folder, not over the manifest, which is why a listed file
// may be absent while an unlisted one is refused. `*manifest` is filled as soon as the signed
// manifest passes, so it may be set even when a later file is refused.
QString CheckUnpackedPackage(const QString& folder, const PackageCheck& check, UpdateManifest* manifest)
{
    const QDir dir(folder);
    const QByteArray text = readCapped(dir.filePath(ManifestEntryName()), kMaxManifestBytes);
    const QByteArray signature = readCapped(dir.filePath(SignatureNameOf(ManifestEntryName())), 1024);
    if (const QString refused = ReadSignedManifest(text, signature, check, manifest); !refused.isEmpty())
        return refused;
    for (const QFileInfo& f : filesOf(folder)) {
        if (isManifestFile(f.fileName())) continue;
        const ManifestFile* listed = manifest->find(f.fileName());
        if (!listed) return QStringLiteral("更新檔案含有清單以外的檔案，程式未更新：") + f.fileName();
        if (f.size() != listed->size || FileSha256(f.filePath()) != listed->sha256)
            return QStringLiteral("更新檔案與清單不符，檔案可能遭到竄改，程式未更新：") + f.fileName();
    }
    return checkProgramVersion(folder, *manifest, check.baseName);
}

QString PrepareInstallation(const QString& package, const QString& unpackFolder, const QString& programFolder,
                            const QString& password, const PackageCheck& check)
{
    const UnpackResult unpacked = UnpackUpdatePackage(package, unpackFolder, password, check);
    QFile::remove(package);
    if (unpacked.code != 0) return unpacked.message;
    const auto refuse = [&unpackFolder](const QString& text) {
        QDir(unpackFolder).removeRecursively();
        return text;
    };
    std::optional<InstallSource> copier;
    for (const ManifestFile& f : unpacked.manifest.files)
        if (InstalledName(f.name) == QLatin1String("Hastrel"))
            copier = InstallSource{QDir(unpackFolder).filePath(f.name), QStringLiteral("Hastrel"), f.sha256,
                                   f.size};
    if (!copier) return refuse(QStringLiteral("更新檔案中沒有安裝程式 Hastrel，程式未更新。"));
    InstallLock lock(programFolder);
    if (!lock.acquire(10000)) return refuse(QStringLiteral("另一個安裝作業進行中，程式未更新。"));
    // The copier installed is the one the manifest names, checked as it is copied.
    if (const QString error = InstallFiles(programFolder, {*copier}); !error.isEmpty()) return refuse(error);
    QFile::remove(copier->source);
    return {};
}

CopierOutcome RunInstallCopier(const QString& programFolder, const QString& unpackFolder,
                               const QString& publisherKey, const std::function<void()>& betweenCheckAndCopy)
{
    CopierOutcome out;
    const QString unpack = QDir::cleanPath(unpackFolder);
    if (const QString refused = UnpackFolderRefusal(unpack); !refused.isEmpty()) {
        out.message = refused;
        return out;
    }
    if (!QFileInfo(unpack).isDir()) {
        out.message = QDir::toNativeSeparators(unpack) + QStringLiteral("來源目錄不存在") + programFolder;
        return out;
    }
    // The program being replaced is the one to start again, new or (after a failure) as it was.
    out.startProgram = true;
    if (filesOf(unpack).isEmpty()) { // nothing to install
        QDir(unpack).removeRecursively();
        return out;
    }
    PackageCheck check;
    check.publisherKey = publisherKey;
    QString installed;
    try {
        installed = FileVersionText(QDir(programFolder).filePath(QStringLiteral("Presvo")));
    } catch (const VersionError&) {
    }
    UpdateManifest manifest;
    QString refused = CheckUnpackedPackage(unpack, check, &manifest);
    // The version rules against the installed program; its own version again is what an
    // installation completed after an interruption leaves behind: removed without a word.
    const bool alreadyInstalled = refused.isEmpty() && !installed.isEmpty() &&
                                  VersionOrderText(installed) == VersionOrderText(manifest.version);
    if (refused.isEmpty() && !alreadyInstalled) {
        check.installedVersion = installed;
        refused = CheckManifestVersion(manifest, check);
    }
    if (!refused.isEmpty() || alreadyInstalled) {
        out.message = refused;
        QDir(unpack).removeRecursively();
        return out;
    }
    if (betweenCheckAndCopy) betweenCheckAndCopy();
    QDir().mkpath(programFolder);
    // Only the manifest's names, each checked against its digest as it is copied: a file swapped or
    // added after the check is never installed.
    QList<InstallSource> files;
    for (const ManifestFile& f : manifest.files) {
        const QString path = QDir(unpack).filePath(f.name);
        if (!QFileInfo(path).isFile()) continue; // the copier, put in place before
        const QString name = InstalledName(f.name);
        files << InstallSource{path, name, f.sha256, f.size};
        out.installed << name;
    }
    if (const QString error = InstallFiles(programFolder, files); !error.isEmpty()) {
        out.message = error;
        out.installed.clear();
        return out; // the unpack folder stays for another attempt
    }
    QDir(unpack).removeRecursively();
    return out;
}

CopierOutcome RunCopierProgram(const QString& programFolder, int waitMs)
{
    // The station being replaced is given time to end: until its local server is gone.
    QDeadlineTimer deadline(waitMs);
    while (!deadline.hasExpired() && InstanceGuard::isRunning())
        QThread::msleep(100);
    InstallLock lock(programFolder);
    CopierOutcome out;
    if (!lock.acquire(waitMs) || InstanceGuard::isRunning()) {
        out.message = QStringLiteral("主程式仍在執行中，程式未更新。請關閉主程式後再執行更新。");
        return out;
    }
    // An installation a power cut interrupted is completed or rolled back first.
    if (const Recovery r = RecoverInstallation(programFolder); !r.error.isEmpty()) {
        out.message = r.error;
        return out;
    }
    const QString unpack = UpdateWorkFolder(SettingsFolderOf(programFolder) + QStringLiteral("Presvo.ini")) +
                           QStringLiteral("/UnZip");
    return RunInstallCopier(programFolder, unpack, Deployment::load(programFolder).publisherKey);
}

// Fills in only the output paths and the base name; the caller still has to set the program
// folder, version, secret key file and password.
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
    QStringList names{QStringLiteral("Hastrel"), QStringLiteral("SampleQuendra.mdb"), b.baseName};
    // The face check's module goes with the program where the build has one.
    if (QFileInfo::exists(b.programFolder + FaceModuleName())) names.insert(2, FaceModuleName());
    for (const QString& name : names) {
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
    if (!WriteFileDurably(build.filePath(ManifestEntryName()), ManifestText(manifest))) {
        r.refusal = QStringLiteral("無法寫入檔案，未產生更新檔案：") + build.filePath(ManifestEntryName());
        return r;
    }
    entries.push_back({ManifestEntryName(), build.filePath(ManifestEntryName())});
    for (qsizetype i = 0, n = entries.size(); i < n; ++i) {
        const QString copy = entries[i].file;
        const QString signature = SignFile(copy, secretKey);
        if (signature.isEmpty() || !WriteFileDurably(SignatureNameOf(copy), signature.toLatin1() + '\n')) {
            r.refusal = QStringLiteral("無法簽署檔案，未產生更新檔案：") + copy;
            return r;
        }
        entries.push_back({SignatureNameOf(entries[i].name), SignatureNameOf(copy)});
    }
    r.code = WriteZip(b.packagePath, entries, b.password);
    if (r.code != 0) QFile::remove(b.packagePath);
    QFile::remove(build.filePath(b.baseName));
    QFile::remove(SignatureNameOf(build.filePath(b.baseName)));
    if (r.code == 0 && !WriteFileDurably(b.versionFile, b.version.toUtf8() + '\n'))
        r.refusal = QStringLiteral("無法寫入版本檔案：") + b.versionFile;
    return r;
}
