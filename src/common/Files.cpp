/*
 * Puts files on the disk so that they survive a power cut, and builds the zip, folder, version and
 * CSV helpers around that. Writers end in CommitDurably when they hold a QSaveFile, or in
 * PlaceDurably when something else wrote the file beside its name; both flush the folder after the
 * rename. Unpacking checks the names of the whole archive first and then writes entry by entry.
 * The umask and the durability probe are state of the whole process, shared by all callers.
 */
#include "Files.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

extern "C" const char presvo_version_marker[];

// 077 strips the rights of group and others: a file asked for with 0666 comes out as 0600. The
// mask belongs to the process, not the thread, and nested guards must end in reverse order for the
// right one to come back.
PrivateCreation::PrivateCreation() : saved_(::umask(077)) {}

PrivateCreation::~PrivateCreation()
{
    ::umask(static_cast<mode_t>(saved_));
}

namespace
{
// A static inside the function is made on first use, so the probe can be set without depending on
// the order in which globals are initialised.
std::function<void(const QString&, const QString&)>& durabilityProbe()
{
    static std::function<void(const QString&, const QString&)> probe;
    return probe;
}

void probe(const char* step, const QString& path)
{
    if (durabilityProbe()) durabilityProbe()(QString::fromLatin1(step), path);
}
} // namespace

void SetDurabilityProbe(std::function<void(const QString&, const QString&)> p)
{
    durabilityProbe() = std::move(p);
}

bool FlushFolder(const QString& folder)
{
    // O_DIRECTORY makes the open fail on anything but a folder. The fsync is on the folder itself
    // because flushing a file does not promise that its name in the folder is on the disk.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    probe("flush-folder", QDir::cleanPath(folder));
    return ok;
}

bool CommitDurably(QSaveFile& file)
{
    const QString path = QFileInfo(file.fileName()).absoluteFilePath();
    if (!file.commit()) return false; // flushed, then renamed over the old file
    probe("commit", path);
    // False at this point comes after the rename: the new file already stands under its name, and
    // only its survival of a power cut is in doubt.
    return FlushFolder(QFileInfo(path).absolutePath());
}

bool WriteFileDurably(const QString& path, const QByteArray& bytes)
{
    QSaveFile f(path);
    // When the open fails or the write falls short, commit is never reached; QSaveFile then drops
    // its temporary file and the old one stays untouched.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && CommitDurably(f);
}

bool WritePrivateFileDurably(const QString& path, const QByteArray& bytes)
{
    QSaveFile f(path);
    return OpenPrivate(f) && f.write(bytes) == bytes.size() && CommitDurably(f);
}

bool PlaceDurably(const QString& temp, const QString& path)
{
    // A read-only descriptor is enough: fsync flushes the file's data whoever wrote it.
    const int fd = ::open(QFile::encodeName(temp).constData(), O_RDONLY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    // The data must be on the disk before the rename, or a power cut could leave the final name
    // pointing at incomplete content.
    if (!synced) return false;
    probe("sync", QFileInfo(temp).absoluteFilePath());
    // rename() replaces an existing target in one step, which QFile::rename refuses to do. Both
    // paths must be on the same file system.
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) != 0)
        return false;
    probe("rename", QFileInfo(path).absoluteFilePath());
    return FlushFolder(QFileInfo(path).absolutePath());
}

bool OpenPrivate(QSaveFile& file)
{
    const PrivateCreation creation;
    // The mode is set as well: an existing file's mode is what the save would keep.
    return file.open(QIODevice::WriteOnly) &&
           file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

bool CopyPrivate(const QString& from, const QString& to)
{
    QFile in(from), out(to);
    // NewOnly fails when `to` exists, so the remove() further down can only hit a file this call
    // created.
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                                                   QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    QByteArray block(1 << 16, Qt::Uninitialized);
    bool ok = true;
    // read() gives 0 at the end and -1 on an error; both end the loop, and in.error() below tells
    // them apart.
    for (qint64 n; ok && (n = in.read(block.data(), block.size())) > 0;)
        ok = out.write(block.constData(), n) == n;
    // flush() hands Qt's buffer to the system and fsync() brings it to the disk; in the other
    // order the last bytes could be missed.
    ok = ok && in.error() == QFile::NoError && out.flush() && ::fsync(out.handle()) == 0;
    out.close();
    if (!ok) out.remove();
    return ok;
}

bool CopyDurablyNew(const QString& from, const QString& to)
{
    const QString part = to + QStringLiteral(".part");
    // A .part left by an interrupted run would make CopyPrivate's NewOnly open fail.
    QFile::remove(part);
    // QFile::rename never replaces a file.
    if (!CopyPrivate(from, part) || !QFile::rename(part, to)) {
        QFile::remove(part);
        return false;
    }
    return FlushFolder(QFileInfo(to).absolutePath());
}

bool MakePrivate(const QString& path)
{
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

bool IsPlainClassNumber(const QString& classNo)
{
    if (classNo.isEmpty() || classNo.size() > 20) return false;
    for (const QChar c : classNo) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z'))) return false;
    }
    return true;
}

QString ClassNumberMessage(const QString& classNo)
{
    return QStringLiteral("講習編號「") + classNo +
           QStringLiteral("」不合規定：只能是 1 到 20 個英文字母或數字");
}

QString PathInside(const QString& base, const QStringList& names)
{
    // One bad name empties the whole result, so callers must test for an empty path before using
    // it. Base "/data/" with "A1" and "x.jpg" gives "/data/A1/x.jpg".
    if (base.isEmpty() || names.isEmpty()) return {};
    QString path = QDir::cleanPath(base);
    for (const QString& n : names) {
        if (n.isEmpty() || n == QLatin1String(".") || n == QLatin1String("..") ||
            n.contains(QLatin1Char('/')) || n.contains(QLatin1Char('\\')) || QDir::isAbsolutePath(n))
            return {};
        for (const QChar c : n)
            if (c.unicode() < 0x20 || c.unicode() == 0x7f) return {};
        path += QLatin1Char('/') + n;
    }
    return path;
}

bool ForceFolder(const QString& path)
{
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(path));
    if (clean.isEmpty()) return false;
    if (QFileInfo(clean).isDir()) return true;
    // Level by level from the root; every level is tried once, so a path that can never be made
    // (no such drive, no right) ends the loop and the caller fails on the missing folder.
    const QStringList parts = clean.split(QLatin1Char('/'));
    QString sofar;
    for (int i = 0; i < parts.size(); ++i) {
        sofar += (i == 0 ? QString() : QStringLiteral("/")) + parts[i];
        // "/a/b" splits into "", "a", "b", so `sofar` runs through "", "/a", "/a/b"; the empty
        // first step stands for the root and is skipped.
        if (sofar.isEmpty() || QFileInfo(sofar).isDir()) continue;
        // A new folder is flushed into its parent: a power cut must not lose it under its files.
        if (QDir().mkdir(sofar)) FlushFolder(QFileInfo(sofar).absolutePath());
    }
    // Asks the disk instead of trusting mkdir, so a level that another process made in the
    // meantime counts as success.
    return QFileInfo(clean).isDir();
}

// Reports nothing: a file that cannot be removed simply stays, and a caller that must know has to
// look afterwards.
void DeleteFiles(const QString& folder, const QString& mask, bool recurse)
{
    QDir dir(folder);
    if (!dir.exists()) return;
    // Without QDir::CaseSensitive the mask ignores case, so "*.jpg" also takes "A.JPG".
    const QStringList files = dir.entryList({mask}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& f : files) {
        const QString p = dir.filePath(f);
        if (!QFile::remove(p)) {
            QFile::setPermissions(p, QFile::permissions(p) | QFileDevice::WriteOwner);
            QFile::remove(p);
        }
    }
    if (!recurse) return;
    for (const QString& sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString p = dir.filePath(sub);
        // Removing names from a folder needs the write and search rights on that folder, so they
        // are added before going into it.
        QFile::setPermissions(p, QFile::permissions(p) | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        DeleteFiles(p, mask, true);
        QDir().rmdir(p); // only when nothing is left in it
    }
}

bool ZipFolder(const QString& parent, const QString& name, const QString& zipPath)
{
    const QDir base(parent);
    const QString root = base.filePath(name);
    if (!QFileInfo(root).isDir()) return false;
    QList<ZipItem> items;
    if (name != QLatin1String(".")) items.push_back({name + QLatin1Char('/'), {}}); // "." packs the content
    QDirIterator it(root, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Names are relative to `parent`, not to `root`: for name "photos" a file is stored as
        // "photos/a.jpg", for "." as "a.jpg".
        const QString rel = base.relativeFilePath(path);
        if (it.fileInfo().isDir())
            items.push_back({rel + QLatin1Char('/'), {}});
        else
            items.push_back({rel, path});
    }
    return WriteZip(zipPath, items) == 0;
}

int WriteZip(const QString& zipPath, const QList<ZipItem>& items, const QString& password)
{
    const QString temp = zipPath + QStringLiteral(".part");
    QFile::remove(temp);
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(temp).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za) return err ? err : ZIP_ER_OPEN;
    const QByteArray pw = password.toUtf8();
    // The error code is read before zip_discard frees the archive. The fallback stands in when
    // libzip has recorded none, since returning 0 would mean success.
    const auto fail = [&](int fallback) {
        const int code = zip_error_code_zip(zip_get_error(za));
        zip_discard(za);
        QFile::remove(temp);
        return code ? code : fallback;
    };
    for (const ZipItem& item : items) {
        const QByteArray n = item.name.toUtf8();
        if (item.file.isEmpty()) {
            if (zip_dir_add(za, n.constData(), ZIP_FL_ENC_UTF_8) < 0) return fail(ZIP_ER_INTERNAL);
            continue;
        }
        // This only notes where the bytes come from; they are read in zip_close, so the source
        // files must stay in place until then. 0 and -1 mean the whole file.
        zip_source_t* src = zip_source_file(za, QFile::encodeName(item.file).constData(), 0, -1);
        if (!src) return fail(ZIP_ER_READ);
        const zip_int64_t idx = zip_file_add(za, n.constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (idx < 0) {
            // The archive owns the source only once zip_file_add has succeeded; after a failure it
            // must be freed here.
            zip_source_free(src);
            return fail(ZIP_ER_INTERNAL);
        }
        zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), ZIP_CM_DEFLATE, 0);
        if (!pw.isEmpty() &&
            zip_file_set_encryption(za, static_cast<zip_uint64_t>(idx), ZIP_EM_AES_256, pw.constData()) < 0)
            return fail(ZIP_ER_ENCRNOTSUPP);
    }
    {
        const PrivateCreation creation; // the archive is written private from its first byte
        // Compression, encryption and writing all happen in this call. When it fails, `za` is
        // still valid, which lets `fail` read the error and discard it.
        if (zip_close(za) != 0) return fail(ZIP_ER_WRITE);
    }
    MakePrivate(temp); // libzip gives the archive the mode the umask allows; set it all the same
    // The archive replaces the old one whole: that stays until the new one is on the disk.
    if (!PlaceDurably(temp, zipPath)) return ZIP_ER_RENAME;
    return 0;
}

int ExtractZipEntry(zip_t* archive, quint64 index, const QString& file, qint64 limit)
{
    // An encrypted entry is opened with the archive's default password, which the caller must have
    // set beforehand.
    zip_file_t* zf = zip_fopen_index(archive, index, 0);
    if (!zf) {
        const int code = zip_error_code_zip(zip_get_error(archive));
        return code ? code : ZIP_ER_READ;
    }
    // Each return before CommitDurably drops the temporary file, so an existing `file` keeps its
    // content.
    QSaveFile f(file);
    bool written = f.open(QIODevice::WriteOnly);
    char buf[65536];
    zip_int64_t n = 0;
    qint64 total = 0;
    while (written && (n = zip_fread(zf, buf, sizeof buf)) > 0) {
        total += n;
        written = f.write(buf, n) == n;
        // Tested after each block, so the temporary file can pass the limit by at most one block:
        // with a limit of 100000, two full blocks make 131072 and stop the loop.
        if (limit >= 0 && total > limit) break;
    }
    // Taken before zip_fclose, which frees `zf` and its error with it.
    const int code = n < 0 ? zip_error_code_zip(zip_file_get_error(zf)) : 0;
    zip_fclose(zf);
    if (n < 0) return code ? code : ZIP_ER_READ;
    if (limit >= 0 && total > limit) return ZIP_ER_INCONS; // longer than it was said to be
    return written && CommitDurably(f) ? 0 : -1;
}

namespace
{
// The entry's path relative to the target, or empty when it would leave the target.
QString safeEntryPath(const QString& entry)
{
    // Backslashes become slashes before the checks, so "..\x" is caught as "../x". A colon in
    // second place refuses drive paths such as "C:/x".
    QString n = entry;
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // A leading ":" is a path of Qt's own (resources), taken from the working folder when written.
    if (n.isEmpty() || n.startsWith(QLatin1Char('/')) || n.startsWith(QLatin1Char(':')) ||
        (n.size() > 1 && n.at(1) == QLatin1Char(':')))
        return {};
    for (const QChar c : n)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return {};
    // Only a whole part ".." is refused; a name like "a..b" passes.
    const QStringList parts = n.split(QLatin1Char('/'));
    for (const QString& p : parts)
        if (p == QLatin1String("..")) return {};
    // A trailing slash is kept, as UnzipFile knows folder entries by it.
    return n;
}
} // namespace

bool UnzipFile(const QString& folder, const QString& zipName, const QString& target)
{
    // Cut at the first dot, not the last: "data.2024.zip" unpacks into "data".
    const QString sub = target.trimmed().isEmpty() ? zipName.section(QLatin1Char('.'), 0, 0) : target;
    const QDir dest(QDir(folder).filePath(sub));
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(QDir(folder).filePath(zipName)).constData(), ZIP_RDONLY, &err);
    if (!za) return false;
    const zip_int64_t count = zip_get_num_entries(za, 0);
    QStringList names;
    // The first pass only collects and checks names. `names` must get exactly one item per entry,
    // because the second pass uses the same index for the name and for the archive.
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        const QString safe = raw ? safeEntryPath(QString::fromUtf8(raw)) : QString();
        if (safe.isEmpty()) {
            zip_discard(za);
            return false;
        }
        names << safe;
    }
    if (!ForceFolder(dest.path())) {
        zip_discard(za);
        return false;
    }
    bool ok = true;
    for (zip_int64_t i = 0; ok && i < count; ++i) {
        const QString rel = names[static_cast<int>(i)];
        const QString out = dest.path() + QLatin1Char('/') + rel;
        if (rel.endsWith(QLatin1Char('/'))) {
            ok = ForceFolder(out);
            continue;
        }
        // An archive may hold "a/b.txt" without an entry for "a/", so the folder is made for each
        // file. The first failure ends the loop; entries extracted before it stay.
        ok =
            ForceFolder(QFileInfo(out).path()) && ExtractZipEntry(za, static_cast<zip_uint64_t>(i), out) == 0;
    }
    zip_discard(za);
    return ok;
}

// '0' and blank in the overlay leave the base character as it is, and the result keeps the base's
// length: "1100" with "02 30" gives "1203".
QString MergeMask(const QString& base, const QString& overlay)
{
    QString out = base;
    for (int i = 0; i < out.size() && i < overlay.size(); ++i)
        if (overlay[i] != QLatin1Char('0') && overlay[i] != QLatin1Char(' ')) out[i] = overlay[i];
    return out;
}

QString FormatVersion(quint32 high, quint32 low)
{
    return QStringLiteral("%1.%2.%3.%4").arg(high >> 16).arg(high & 0xFFFF).arg(low >> 16).arg(low & 0xFFFF);
}

namespace
{
// Built from pieces so that this reader's own code never holds the marker it looks for.
QByteArray markerPrefix()
{
    QByteArray p(1, '\x7f');
    p += "PRESVO";
    p += "_VERSION:";
    return p;
}
} // namespace

QString FileVersionText(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw VersionError(QStringLiteral("找不到版本資訊"));
    // The marker sits among the program's constants, near the start: the file is mapped and read
    // only up to it, not whole (a program with its debugging data is tens of megabytes).
    const qint64 size = f.size();
    // An empty file or a failed mapping falls back to readAll. The view below copies nothing, so
    // `f` and `whole` must outlive it.
    const uchar* mapped = size > 0 ? f.map(0, size) : nullptr;
    const QByteArray whole = mapped ? QByteArray() : f.readAll();
    const QByteArrayView bytes = mapped ? QByteArrayView(mapped, size) : QByteArrayView(whole);
    const QByteArray prefix = markerPrefix();
    const qsizetype at = bytes.indexOf(prefix);
    if (at < 0) throw VersionError(QStringLiteral("找不到版本資訊"));
    const qsizetype start = at + prefix.size();
    // The text ends at the next zero byte and is cut at 24 bytes; the longest valid version, four
    // five-digit numbers and three dots, takes 23.
    const qsizetype end = bytes.indexOf('\0', start);
    const QList<QByteArray> parts = bytes
                                        .sliced(start, end < 0 ? qMin<qsizetype>(24, bytes.size() - start)
                                                               : qMin<qsizetype>(end - start, 24))
                                        .toByteArray()
                                        .split('.');
    if (parts.size() != 4) throw VersionError(QStringLiteral("檔案資訊不完整"));
    quint32 n[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        n[i] = parts[i].toUInt(&ok);
        // A number above 0xFFFF would spill into its neighbour when two are packed into 32 bits
        // below.
        if (!ok || n[i] > 0xFFFF) throw VersionError(QStringLiteral("檔案資訊不完整"));
    }
    return FormatVersion((n[0] << 16) | n[1], (n[2] << 16) | n[3]);
}

QString BuiltVersion()
{
    // The marker has the same prefix that markerPrefix() builds; skipping its length leaves the
    // version text, read up to the terminating zero.
    return QString::fromLatin1(presvo_version_marker + markerPrefix().size());
}

bool WriteTextFileBom(const QString& path, const QStringList& lines)
{
    QByteArray bytes("\xEF\xBB\xBF");
    // The last line gets its CR LF too. The whole text is built in memory and written in one go.
    for (const QString& l : lines)
        bytes += l.toUtf8() + "\r\n";
    return WritePrivateFileDurably(path, bytes);
}

bool WriteCsvFile(const QString& path, const QStringList& header, const QList<QStringList>& rows,
                  const QString& separator)
{
    QStringList lines;
    lines.reserve(rows.size() + 1);
    // The header always comes first, so an empty `rows` still gives a file with one line.
    lines << header.join(separator);
    for (const QStringList& r : rows)
        lines << r.join(separator);
    return WriteTextFileBom(path, lines);
}
