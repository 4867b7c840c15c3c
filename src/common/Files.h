#pragma once
class QSaveFile;
#include "Errors.h"
#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>

// Creates every missing level of the folder, from the root down. Returns whether it exists after.
bool ForceFolder(const QString& path);

// Evidence, photographs, exports and backups hold personal data: the program's user alone reads
// them, from the moment they exist. While a PrivateCreation lives, new files and folders are
// created for their owner alone (umask 077). OpenPrivate opens a file for writing that way;
// CopyPrivate copies into a new file created that way; MakePrivate sets the mode of a file that
// exists already.
class PrivateCreation
{
public:
    PrivateCreation();
    ~PrivateCreation();
    PrivateCreation(const PrivateCreation&) = delete;
    PrivateCreation& operator=(const PrivateCreation&) = delete;

private:
    unsigned saved_;
};
bool OpenPrivate(QSaveFile& file);

// The one durable way to put a file in place. A file is written beside its name and flushed
// (QSaveFile does both), renamed over the old one, which is never removed first, and its folder is
// flushed, so a power cut leaves the old file or the new one, never neither and never half.
// CommitDurably does it for a QSaveFile; PlaceDurably for a file another writer made beside its
// name (an archive, a database copy, a dump). FlushFolder: the folder's names reach the disk.
bool CommitDurably(QSaveFile& file);
bool PlaceDurably(const QString& temp, const QString& path);
bool FlushFolder(const QString& folder);
// A file of these bytes put in place the same way (its mode as a new file's would be).
bool WriteFileDurably(const QString& path, const QByteArray& bytes);
// The same for personal data: the file private to its owner from its first byte (OpenPrivate).
bool WritePrivateFileDurably(const QString& path, const QByteArray& bytes);
// Tests watch the steps ("commit", "sync", "rename", "flush-folder", with the path or folder).
void SetDurabilityProbe(std::function<void(const QString& step, const QString& path)> probe);
bool CopyPrivate(const QString& from, const QString& to);
// A private copy put in place under a name that no file has yet, durably (copied and flushed
// under NAME.part, renamed without replacing, the folder flushed). False when it could not be,
// or another writer put a file there first (which stays).
bool CopyDurablyNew(const QString& from, const QString& to);
bool MakePrivate(const QString& path);

// A class number as folders and files may be named by it: 1 to 20 letters (A–Z, a–z) and digits.
bool IsPlainClassNumber(const QString& classNo);
// The message that refuses another class number.
QString ClassNumberMessage(const QString& classNo);
// Every path built from data goes through here: `base` followed by the names, each of which must
// stay one name inside its folder (not empty, ".", "..", absolute, or holding "/", "\" or a control
// character). Empty when a name would leave the base.
QString PathInside(const QString& base, const QStringList& names);
// Deletes the files of the folder that match the mask ("*.jpg"); with recurse, also every
// sub-folder with its content.
void DeleteFiles(const QString& folder, const QString& mask, bool recurse);

// Packs the sub-folder `name` of `parent` (paths relative to parent) into zipPath with deflate;
// name "." packs the content of parent itself, with names relative to it.
// The archive is written under a temporary name and put in place only when complete.
// Returns false when it could not be made; an existing archive is then left as it was.
bool ZipFolder(const QString& parent, const QString& name, const QString& zipPath);
// Extracts folder/zipName into folder/target (the archive's base name when target is blank).
// An archive with an entry that would land outside the target ("..", absolute path) is refused
// whole, before anything is written.
bool UnzipFile(const QString& folder, const QString& zipName, const QString& target = QString());

// What an archive is made of: entry names with the files they take their bytes from; an entry
// without a file is a folder entry (its name ends with "/").
struct ZipItem {
    QString name;
    QString file;
};
// Writes the archive with deflate, each file entry encrypted with AES-256 when a password is given.
// It is written under a temporary name and put in place only when complete; on a failure an
// existing archive is left as it was. 0, or libzip's error code.
int WriteZip(const QString& zipPath, const QList<ZipItem>& items, const QString& password = QString());
// Writes one entry of an open archive into the file (complete or not at all). 0, libzip's error
// code when the entry could not be read (a wrong password, damaged data, or more than `limit`
// bytes when a limit is given), or -1 when the file could not be written.
using zip_t = struct zip;
int ExtractZipEntry(zip_t* archive, quint64 index, const QString& file, qint64 limit = -1);

QString MergeMask(const QString& base, const QString& overlay);

// The version compiled into an executable.
QString FormatVersion(quint32 high, quint32 low);
class VersionError : public PresvoError
{
public:
    using PresvoError::PresvoError;
};
// Throws VersionError "找不到版本資訊" or "檔案資訊不完整".
QString FileVersionText(const QString& path);
// The version of the running program, as the marker compiled into it says.
QString BuiltVersion();

// Writes lines as UTF-8 with a byte-order mark, replacing an existing file. The file is written
// under a temporary name and put in place only when complete. False on failure.
bool WriteTextFileBom(const QString& path, const QStringList& lines);
// The CSV export of the system: a header line and one line per row, values joined by the
// separator as they are (no quotes), UTF-8 with a byte-order mark, CR LF. False on failure.
bool WriteCsvFile(const QString& path, const QStringList& header, const QList<QStringList>& rows,
                  const QString& separator);
