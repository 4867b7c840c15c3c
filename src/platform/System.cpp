/*
 * Wraps POSIX calls for identity, files, locks and the terminal, and reports a failure as false,
 * -1 or an empty status instead of throwing. The functions that open a file hand its descriptor to
 * the caller, who passes it to the others and ends with CloseFile.
 */
#include "System.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <grp.h>
#include <sys/auxv.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace sys
{
bool SecureExecution()
{
    return getauxval(AT_SECURE) != 0;
}

bool IsRoot()
{
    return ::geteuid() == 0;
}

unsigned CurrentUser()
{
    return ::getuid();
}

unsigned EffectiveUser()
{
    return ::geteuid();
}

FileStatus StatusOf(const QString& path, bool followLinks)
{
    FileStatus out;
    struct stat st {
    };
    const QByteArray name = QFile::encodeName(path);
    // A failure of whatever kind, such as a folder that may not be searched, also leaves `exists`
    // false.
    if ((followLinks ? ::stat(name.constData(), &st) : ::lstat(name.constData(), &st)) != 0) return out;
    out.exists = true;
    out.regular = S_ISREG(st.st_mode);
    out.folder = S_ISDIR(st.st_mode);
    out.user = st.st_uid;
    out.group = st.st_gid;
    // The mask drops the file type and keeps the set-user, set-group and sticky bits: 0100644
    // becomes 0644.
    out.mode = st.st_mode & 07777;
    return out;
}

std::optional<unsigned> GroupNamed(const char* name)
{
    const group* g = ::getgrnam(name);
    if (!g) return std::nullopt;
    return g->gr_gid;
}

bool SetOwner(int fd, unsigned user, unsigned group)
{
    return ::fchown(fd, user, group) == 0;
}

bool SetMode(int fd, unsigned mode)
{
    return ::fchmod(fd, mode) == 0;
}

bool SyncFile(int fd)
{
    return ::fsync(fd) == 0;
}

int CreateNewFile(const QString& path, unsigned mode)
{
    const QByteArray name = QFile::encodeName(path);
    ::unlink(name.constData());
    // The process's umask may take bits away from `mode`; SetMode on the descriptor gives the
    // exact ones.
    return ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

int OpenRegularFile(const QString& path, unsigned* mode)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {
    };
    // The type is asked of the descriptor, not the path, so the file checked is the very one that
    // will be read.
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    if (mode) *mode = st.st_mode & 0777;
    return fd;
}

qint64 ReadSome(int fd, char* data, qint64 size)
{
    return ::read(fd, data, static_cast<size_t>(size));
}

bool WriteAll(int fd, const char* data, qint64 size)
{
    // One write may take only part of the data: of 10 bytes with 4 taken, the next round offers
    // the remaining 6. A size of 0 succeeds without writing.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n <= 0) return false;
        data += n;
        size -= n;
    }
    return true;
}

void CloseFile(int fd)
{
    if (fd >= 0) ::close(fd);
}

int OpenLockFile(const QString& path)
{
    return ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}

bool LockExclusive(int fd)
{
    // A signal may interrupt the wait, which then starts again; other errors end it.
    while (::flock(fd, LOCK_EX) != 0)
        if (errno != EINTR) return false;
    return true;
}

void Unlock(int fd)
{
    if (fd >= 0) ::flock(fd, LOCK_UN);
}

bool PrivateFolder(const QString& path, bool create)
{
    const QByteArray p = QFile::encodeName(path);
    if (create) ::mkdir(p.constData(), 0700); // an existing one is checked as it is
    struct stat st {
    };
    // One bit for group or others is enough to refuse: 0700 passes, 0750 does not.
    return ::lstat(p.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

QByteArray ReadLineUnseen()
{
    termios saved{};
    // With input from a pipe or file this fails, and the line is read without touching terminal
    // settings.
    const bool tty = ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (tty) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    QByteArray line;
    for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar())
        line += static_cast<char>(c);
    if (tty) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    // The typed Enter was not echoed, so the cursor is moved on here, through stderr to keep
    // stdout for results.
    std::fputc('\n', stderr);
    return line;
}
} // namespace sys
