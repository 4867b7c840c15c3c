#pragma once
// The operating system's own calls the program makes, in one place: users and rights, files by
// their descriptors, a file lock, the folder of the instance socket and the terminal. Every other
// folder asks here (scripts/check-includes refuses a system header elsewhere, but in
// common/Files); docs/porting.md says what each would be on another system.
#include <QByteArray>
#include <QString>
#include <optional>

namespace sys
{
// The program runs with rights its user does not have (set-user or file capabilities): the
// environment must choose nothing.
bool SecureExecution();
// The effective user is the superuser; the real and effective user's number.
bool IsRoot();
unsigned CurrentUser();
unsigned EffectiveUser();

// A file's owner, group and permission bits (the link itself when `followLinks` is false).
struct FileStatus {
    bool exists = false;
    bool regular = false, folder = false;
    unsigned user = 0, group = 0;
    unsigned mode = 0; // permission bits (07777)
};
FileStatus StatusOf(const QString& path, bool followLinks = false);
// The number of the group of that name.
std::optional<unsigned> GroupNamed(const char* name);

// Through an open file's descriptor: its owner and group, its permission bits, its bytes on disk.
bool SetOwner(int fd, unsigned user, unsigned group);
bool SetMode(int fd, unsigned mode);
bool SyncFile(int fd);

// A new file at the path, opened for writing: a stale file or a link at the name is removed
// first (the link itself), and the creation refuses anything that appears there meanwhile. -1
// when it cannot be made.
int CreateNewFile(const QString& path, unsigned mode);
// A regular file opened for reading, never through a link; its permission bits in `mode`. -1
// when it is no regular file or cannot be opened.
int OpenRegularFile(const QString& path, unsigned* mode);
// Reads up to `size` bytes: the count, 0 at the end, -1 on failure.
qint64 ReadSome(int fd, char* data, qint64 size);
bool WriteAll(int fd, const char* data, qint64 size);
void CloseFile(int fd);

// A lock file beside a resource (made when missing, for the user alone): waits for the
// exclusive lock, which its descriptor holds until released or closed. -1 when it cannot be
// opened (another user's folder): the caller goes on without it.
int OpenLockFile(const QString& path);
bool LockExclusive(int fd);
void Unlock(int fd);

// A folder for the user alone (made when missing): true when it is there, a folder and no link,
// owned by the effective user, and no one else may enter it.
bool PrivateFolder(const QString& path, bool create);

// A line typed at the terminal without showing it (a password), the line's end left out.
QByteArray ReadLineUnseen();
} // namespace sys
