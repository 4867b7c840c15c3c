/*
 * Replaces a set of program files as one unit, using renames and a journal so that the state can
 * be read from the folder alone after an interruption. InstallFiles prepares flushed copies,
 * commits by writing the journal, then swaps the names; RecoverInstallation looks for that journal
 * and either finishes the swap or discards the copies. Neither takes the InstallLock itself, so
 * the caller has to hold it around them.
 */
#include "Installation.h"

#include "common/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

// "station" becomes ".station.new". pendingFiles searches for this pattern, so the two have to
// change together.
QString PendingName(const QString& name)
{
    return QLatin1Char('.') + name + QStringLiteral(".new");
}

QString AsideName(const QString& name)
{
    return name + QStringLiteral(".old");
}

QString InstallJournal(const QString& folder)
{
    return QDir(folder).filePath(QStringLiteral(".presvo-install"));
}

namespace
{
bool renameOver(const QString& from, const QString& to)
{
    // Replaces an existing target, which QFile::rename would not do.
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

bool flushFile(QFile& f)
{
    // flush() only hands Qt's buffer to the system; fsync() then forces it to the disk.
    return f.flush() && ::fsync(f.handle()) == 0;
}

// The folder's entries (names, renames) reach the disk.
void flushFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// A copy whose bytes are on the disk when it returns true.
bool copyFlushed(const QString& source, const QString& target)
{
    QFile in(source), out(target);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    QByteArray block(1 << 16, Qt::Uninitialized);
    for (qint64 n; (n = in.read(block.data(), block.size())) > 0;)
        if (out.write(block.constData(), n) != n) return false;
    // The loop ends on 0 at the end of the file as well as on -1 after a failed read; error()
    // tells them apart, so a truncated copy is not accepted.
    if (in.error() != QFile::NoError || !flushFile(out)) return false;
    out.setPermissions(in.permissions());
    return true;
}

bool writeJournal(const QString& folder, const QStringList& names)
{
    // Written under a temporary name and renamed when flushed, so the journal is either absent or
    // complete.
    const QString journal = InstallJournal(folder);
    const QString temp = journal + QStringLiteral(".tmp");
    QFile f(temp);
    const QByteArray text = names.join(QLatin1Char('\n')).toUtf8() + '\n';
    const bool written =
        f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size() && flushFile(f);
    f.close();
    if (!written || !renameOver(temp, journal)) {
        QFile::remove(temp);
        return false;
    }
    flushFolder(folder);
    return true;
}

void removeJournal(const QString& folder)
{
    QFile::remove(InstallJournal(folder));
    flushFolder(folder);
}

// The names of the journal, each one plain name inside the folder; nothing when it cannot be read.
QStringList journalNames(const QString& folder)
{
    QFile f(InstallJournal(folder));
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList names;
    // Names read from the journal become rename targets, so each has to pass PathInside again.
    for (const QByteArray& line : f.read(64 * 1024).split('\n'))
        if (const QString name = QString::fromUtf8(line); !PathInside(folder, {name}).isEmpty())
            names << name;
    return names;
}
} // namespace

QString InstallFiles(const QString& folder, const QList<QPair<QString, QString>>& sourceAndName)
{
    const QDir dir(folder);
    QStringList names, pending;
    const auto removePending = [&pending] {
        for (const QString& p : pending)
            QFile::remove(p);
    };
    for (const auto& [source, name] : sourceAndName) {
        const QString target = PathInside(folder, {name});
        // A directory or other non-file under the target name is refused here, while nothing
        // installed has been touched.
        if (target.isEmpty() || (QFileInfo::exists(target) && !QFileInfo(target).isFile())) {
            removePending();
            return QStringLiteral("無法更新檔案：") + dir.filePath(name);
        }
        // Noted before the copy starts, so that a half-written file is removed too.
        pending << dir.filePath(PendingName(name));
        names << name;
        if (!copyFlushed(source, pending.last())) {
            removePending();
            return QStringLiteral("無法複製檔案：") + source;
        }
    }
    // The entries of the copies must be on the disk before a journal names them.
    flushFolder(folder);
    if (!writeJournal(folder, names)) {
        removePending();
        return QStringLiteral("無法寫入安裝記錄：") + InstallJournal(folder);
    }
    // Committed. The installed files step aside first, so that a failure can put them back; the
    // journal goes before the pending files, so that a power cut while undoing never completes
    // half an installation.
    QStringList aside;
    // placed is the number of new files already in position. If the second of three renames fails
    // it is 1: the first new file returns to its pending name, then the old files take their names
    // back. The other order would move the restored old file away again.
    const auto undo = [&](qsizetype placed, const QString& failed) {
        for (qsizetype k = 0; k < placed; ++k)
            renameOver(dir.filePath(names[k]), pending[k]);
        for (const QString& n : aside)
            renameOver(dir.filePath(AsideName(n)), dir.filePath(n));
        removeJournal(folder);
        removePending();
        return QStringLiteral("無法更新檔案：") + failed;
    };
    for (const QString& name : names) {
        if (!QFileInfo::exists(dir.filePath(name))) continue;
        if (!renameOver(dir.filePath(name), dir.filePath(AsideName(name))))
            return undo(0, dir.filePath(name));
        aside << name;
    }
    for (qsizetype i = 0; i < names.size(); ++i)
        if (!renameOver(pending[i], dir.filePath(names[i]))) return undo(i, dir.filePath(names[i]));
    // The new names have to reach the disk before the old copies are deleted.
    flushFolder(folder);
    for (const QString& n : aside)
        QFile::remove(dir.filePath(AsideName(n)));
    removeJournal(folder);
    return {};
}

namespace
{
QStringList pendingFiles(const QDir& dir)
{
    // Names with a leading dot are listed only with QDir::Hidden.
    return dir.entryList({QStringLiteral(".*.new")}, QDir::Files | QDir::Hidden);
}
} // namespace

bool InstallationInterrupted(const QString& folder)
{
    return QFileInfo::exists(InstallJournal(folder)) ||
           QFileInfo::exists(InstallJournal(folder) + QStringLiteral(".tmp")) ||
           !pendingFiles(QDir(folder)).isEmpty();
}

Recovery RecoverInstallation(const QString& folder)
{
    Recovery r;
    const QDir dir(folder);
    QFile::remove(InstallJournal(folder) + QStringLiteral(".tmp"));
    // remove() stands first in the expression below; the other way round, the first success would
    // keep the remaining files from being removed.
    if (!QFileInfo::exists(InstallJournal(folder))) {
        // Never committed: the installed files are untouched, the pending copies go.
        for (const QString& p : pendingFiles(dir))
            r.rolledBack = QFile::remove(dir.filePath(p)) || r.rolledBack;
        return r;
    }
    const QStringList names = journalNames(folder);
    for (const QString& name : names) {
        const QString pending = dir.filePath(PendingName(name));
        // This makes the recovery repeatable: a second run passes over the files an earlier one
        // placed.
        if (!QFileInfo::exists(pending)) continue; // already in place
        const QString target = dir.filePath(name);
        if (QFileInfo::exists(target)) renameOver(target, dir.filePath(AsideName(name)));
        if (!renameOver(pending, target) && r.error.isEmpty())
            r.error = QStringLiteral("無法更新檔案：") + target;
    }
    flushFolder(folder);
    // The old files set aside are kept as well. One failure does not stop the loop above; the
    // first error is the one reported.
    if (!r.error.isEmpty()) return r; // the journal stays for the next start
    for (const QString& name : names)
        QFile::remove(dir.filePath(AsideName(name)));
    removeJournal(folder);
    r.completed = true;
    return r;
}

struct InstallLock::Impl {
    QLockFile file;
    explicit Impl(const QString& path) : file(path) {}
};

InstallLock::InstallLock(const QString& folder)
    : d(std::make_unique<Impl>(QDir(folder).filePath(QStringLiteral(".presvo-install.lock"))))
{
}

// Defined here because unique_ptr needs the complete Impl to delete it; destroying the QLockFile
// also releases a held lock.
InstallLock::~InstallLock() = default;

void InstallLock::release()
{
    d->file.unlock();
}

// Waits up to waitMs milliseconds; a negative value waits without limit.
bool InstallLock::acquire(int waitMs)
{
    // A lock left by a process that is gone counts as stale and is taken over.
    return d->file.tryLock(waitMs);
}
