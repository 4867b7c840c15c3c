#include "Installation.h"
#include "platform/System.h"

#include "common/Files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <cstdio>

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

// The source copied into the pending file, read once: the digest is of the bytes written, and the
// pending file is flushed and given the source's mode through its descriptor. Empty when done,
// else the text for the user.
QString copyChecked(const InstallSource& s, const QString& pending)
{
    unsigned mode = 0;
    const int in = sys::OpenRegularFile(s.source, &mode);
    if (in < 0) return QStringLiteral("無法複製檔案：") + s.source;
    // A stale file or a link someone put at the name is removed first (the link itself, never what
    // it names), and the creation refuses anything that appears there meanwhile.
    const int out = sys::CreateNewFile(pending, 0600);
    bool ok = out >= 0;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 size = 0;
    QByteArray block(1 << 16, Qt::Uninitialized);
    for (qint64 n; ok && (n = sys::ReadSome(in, block.data(), block.size())) != 0;) {
        ok = n > 0 && sys::WriteAll(out, block.constData(), n);
        if (!ok) break;
        hash.addData(QByteArrayView(block.constData(), n));
        size += n;
    }
    sys::CloseFile(in);
    ok = ok && sys::SyncFile(out) && sys::SetMode(out, mode);
    sys::CloseFile(out);
    if (ok && !s.sha256.isEmpty() && (hash.result() != s.sha256 || size != s.size)) {
        QFile::remove(pending);
        return QStringLiteral("更新檔案與清單不符，檔案可能遭到竄改，程式未更新：") + s.name;
    }
    if (!ok) {
        if (out >= 0) QFile::remove(pending);
        return QStringLiteral("無法複製檔案：") + s.source;
    }
    return {};
}

bool writeJournal(const QString& folder, const QStringList& names)
{
    const QString journal = InstallJournal(folder);
    const QString temp = journal + QStringLiteral(".tmp");
    const QByteArray text = names.join(QLatin1Char('\n')).toUtf8() + '\n';
    const int fd = sys::CreateNewFile(temp, 0644);
    const bool written = fd >= 0 && sys::WriteAll(fd, text.constData(), text.size()) && sys::SyncFile(fd);
    sys::CloseFile(fd);
    if (!written || !renameOver(temp, journal)) {
        QFile::remove(temp);
        return false;
    }
    return FlushFolder(folder);
}

void removeJournal(const QString& folder)
{
    QFile::remove(InstallJournal(folder));
    FlushFolder(folder);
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

QString InstallFiles(const QString& folder, const QList<InstallSource>& sources)
{
    const QDir dir(folder);
    QStringList names, pending;
    const auto removePending = [&pending] {
        for (const QString& p : pending)
            QFile::remove(p);
    };
    for (const InstallSource& s : sources) {
        const QString target = PathInside(folder, {s.name});
        if (target.isEmpty() || (QFileInfo::exists(target) && !QFileInfo(target).isFile())) {
            removePending();
            return QStringLiteral("無法更新檔案：") + dir.filePath(s.name);
        }
        pending << dir.filePath(PendingName(s.name));
        names << s.name;
        if (const QString error = copyChecked(s, pending.last()); !error.isEmpty()) {
            pending.removeLast(); // what is at its name now is not ours
            removePending();
            return error;
        }
    }
    FlushFolder(folder);
    if (!writeJournal(folder, names)) {
        removePending();
        return QStringLiteral("無法寫入安裝記錄：") + InstallJournal(folder);
    }
    // Committed. The installed files step aside first, so that a failure can put them back; the
    // journal goes before the pending files, so that a power cut while undoing never completes
    // half an installation.
    QStringList aside;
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
    FlushFolder(folder);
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
    if (!QFileInfo::exists(InstallJournal(folder))) {
        // Never committed: the installed files are untouched, the pending copies go.
        for (const QString& p : pendingFiles(dir))
            r.rolledBack = QFile::remove(dir.filePath(p)) || r.rolledBack;
        return r;
    }
    const QStringList names = journalNames(folder);
    for (const QString& name : names) {
        const QString pending = dir.filePath(PendingName(name));
        if (!QFileInfo::exists(pending)) continue; // already in place
        const QString target = dir.filePath(name);
        if (QFileInfo::exists(target)) renameOver(target, dir.filePath(AsideName(name)));
        if (!renameOver(pending, target) && r.error.isEmpty())
            r.error = QStringLiteral("無法更新檔案：") + target;
    }
    FlushFolder(folder);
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
