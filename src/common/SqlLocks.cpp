// Transactions, the writers' queue of a database file and the locks of one run.
#include "Changes.h"
#include "Sql.h"
#include "platform/System.h"

#include "AppState.h"
#include "DateText.h"
#include "Dialogs.h"
#include "IniFile.h"
#include "SqlDialect.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#ifdef Q_OS_UNIX
#endif
#include <QFile>
#include <QHash>

Transaction::Transaction(QSqlDatabase db) : db_(std::move(db))
{
    open_ = db_.transaction();
    if (open_) changes::unitOpened();
}

Transaction::~Transaction()
{
    if (!open_) return;
    db_.rollback();
    changes::unitRolledBack();
}

void Transaction::commit()
{
    if (open_ && !db_.commit()) throw DbError(db_.lastError().text()); // rolled back by the destructor
    if (open_) changes::unitCommitted();
    open_ = false;
}

namespace
{
// Stations on one machine queue for a file's write lock in the kernel (flock on a file beside the
// database), woken in turn when the holder is done, rather than each polling SQLite's lock. A
// station that cannot open the queue file (another user's folder, another platform) waits on
// SQLite's lock alone, through the busy handler.
int writerQueue(const QString& databasePath)
{
    // A database in memory has no file to queue beside (and no other station).
    if (databasePath.isEmpty() || databasePath == QLatin1String(":memory:")) return -1;
    static QHash<QString, int> open;
    const auto it = open.constFind(databasePath);
    if (it != open.constEnd()) return it.value();
    const int fd = sys::OpenLockFile(databasePath + QStringLiteral(".writer"));
    open.insert(databasePath, fd);
    return fd;
}

void lockQueue(int fd)
{
    if (fd >= 0) sys::LockExclusive(fd);
}

void unlockQueue(int fd)
{
    sys::Unlock(fd);
}
} // namespace

WriteUnit::WriteUnit(QSqlDatabase db, const QString& lockKey) : db_(std::move(db))
{
    const QString lock = SqlDialect::of(db_).writeUnitLock();
    postgres_ = !lock.isEmpty(); // the server's own lock
    if (postgres_) {
        if (!db_.transaction()) throw DbError(db_.lastError().text());
        try {
            ExecOrThrow(lock, db_, {lockKey});
        } catch (const DbError&) {
            db_.rollback(); // the destructor of an unfinished unit does not run
            throw;
        }
        open_ = true;
    } else {
        queue_ = writerQueue(db_.databaseName());
        lockQueue(queue_);
        try {
            ExecOrThrow(QStringLiteral("BEGIN IMMEDIATE"), db_);
        } catch (const DbError&) {
            unlockQueue(queue_); // the destructor of an unfinished unit does not run
            throw;
        }
        open_ = true;
    }
    changes::unitOpened();
}

WriteUnit::~WriteUnit()
{
    unlockQueue(queue_);
    if (!open_) return;
    changes::unitRolledBack();
    if (postgres_) {
        db_.rollback();
    } else {
        QSqlQuery q(db_);
        q.exec(QStringLiteral("ROLLBACK"));
    }
}

void WriteUnit::commit()
{
    if (!open_) return;
    open_ = false;
    try {
        if (postgres_) {
            if (!db_.commit()) throw DbError(db_.lastError().text());
        } else {
            ExecOrThrow(QStringLiteral("COMMIT"), db_);
        }
    } catch (const DbError&) {
        changes::unitRolledBack();
        throw;
    }
    changes::unitCommitted();
    unlockQueue(queue_);
    queue_ = -1;
}

RunLock::RunLock(QSqlDatabase db, const QString& name) : db_(std::move(db)), name_(name)
{
    unlock_ = SqlDialect::of(db_).runUnlock();
    postgres_ = !unlock_.isEmpty(); // the server's own lock
    if (postgres_) {
        ExecOrThrow(SqlDialect::of(db_).runLock(), db_, {name_});
        return;
    }
    fd_ = sys::OpenLockFile(db_.databaseName() + QLatin1Char('.') + name_);
    lockQueue(fd_);
}

RunLock::~RunLock()
{
    if (postgres_) {
        QSqlQuery q(db_);
        q.prepare(unlock_);
        q.addBindValue(name_);
        q.exec();
        return;
    }
    sys::CloseFile(fd_); // closing the description releases its lock
}
