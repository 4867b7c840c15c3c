#include "ChangeWatch.h"

#include "common/SqlDialect.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

namespace
{
QAtomicInt watches;

qint64 dataVersion(const QSqlDatabase& db)
{
    QSqlQuery q(db);
    return q.exec(QStringLiteral("PRAGMA data_version")) && q.next() ? q.value(0).toLongLong() : -1;
}
} // namespace

ChangeWatch::ChangeWatch(const QString& source, QObject* parent)
    : QObject(parent), source_(source),
      name_(QStringLiteral("ChangeWatch%1").arg(watches.fetchAndAddRelaxed(1)))
{
    coalesce_.setSingleShot(true);
    coalesce_.setInterval(100);
    connect(&coalesce_, &QTimer::timeout, this, [this] {
        if (!pending_) return;
        pending_ = false;
        notified();
    });
    recheck_.setSingleShot(true);
    recheck_.setInterval(20);
    connect(&recheck_, &QTimer::timeout, this, &ChangeWatch::fileEvent);
    connect(&files_, &QFileSystemWatcher::fileChanged, this, [this] {
        rechecks_ = 0;
        watchFiles(databaseFile_); // a log that was removed and made again is watched again
        fileEvent();
    });
    connect(&files_, &QFileSystemWatcher::directoryChanged, this, [this] {
        rechecks_ = 0;
        watchFiles(databaseFile_);
        fileEvent();
    });
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, &ChangeWatch::tick);
    connectWatch();
    timer_.start();
}

ChangeWatch::~ChangeWatch()
{
    {
        QSqlDatabase db = QSqlDatabase::database(name_, false);
        if (db.isOpen() && server_) db.driver()->unsubscribeFromNotification(channel());
        db.close();
    }
    QSqlDatabase::removeDatabase(name_);
}

void ChangeWatch::connectWatch()
{
    live_ = false;
    if (!QSqlDatabase::contains(source_)) {
        error_ = QStringLiteral("沒有資料庫連線");
        return;
    }
    if (!QSqlDatabase::contains(name_)) QSqlDatabase::cloneDatabase(source_, name_);
    QSqlDatabase db = QSqlDatabase::database(name_, false);
    server_ = SqlDialect::of(db).isPostgres();
    if (!db.isOpen() && !db.open()) {
        error_ = db.lastError().text();
        return;
    }
    if (server_) {
        if (!db.driver()->subscribeToNotification(channel())) {
            error_ = db.driver()->lastError().text();
            return;
        }
        connect(db.driver(), &QSqlDriver::notification, this, &ChangeWatch::notified, Qt::UniqueConnection);
    } else {
        dataVersion_ = dataVersion(db);
        databaseFile_ = db.databaseName();
        watchFiles(databaseFile_);
    }
    error_.clear();
    live_ = true;
}

void ChangeWatch::setFallbackInterval(int ms)
{
    if (ms <= 0) {
        timer_.stop();
        return;
    }
    timer_.setInterval(ms);
    timer_.start();
}

void ChangeWatch::watchFiles(const QString& databaseFile)
{
    if (databaseFile.isEmpty() || !QFileInfo::exists(databaseFile)) return;
    // The log is made by the first writer and may be removed by the last one to close: the folder
    // is watched for its coming back.
    QStringList paths{databaseFile, QFileInfo(databaseFile).absolutePath()};
    if (const QString log = databaseFile + QStringLiteral("-wal"); QFileInfo::exists(log)) paths << log;
    const QStringList watched = files_.files() + files_.directories();
    for (const QString& p : paths)
        if (!watched.contains(p)) files_.addPath(p);
}

// An event of the file or its log: a commit when the data version moved. The log is written
// before the commit is visible, so an event without a new version is looked at again shortly.
void ChangeWatch::fileEvent()
{
    if (!live_ || server_) return;
    const qint64 v = dataVersion(QSqlDatabase::database(name_, false));
    if (v >= 0 && v != dataVersion_) {
        dataVersion_ = v;
        notified();
        return;
    }
    if (rechecks_++ < 5) recheck_.start();
}

// The first change is told at once; more within the next 100 ms are told once at its end.
void ChangeWatch::notified()
{
    if (coalesce_.isActive()) {
        pending_ = true;
        return;
    }
    coalesce_.start();
    emit changed();
}

void ChangeWatch::tick()
{
    QSqlDatabase db = QSqlDatabase::database(name_, false);
    if (!server_) {
        const qint64 v = live_ ? dataVersion(db) : -1;
        if (v < 0) {
            connectWatch(); // the file came back, or another one is in use
            return;
        }
        if (v != dataVersion_) {
            dataVersion_ = v;
            notified();
        }
        return;
    }
    // A server that went away takes the subscription with it: every five seconds the watch asks
    // whether its connection still answers, and after a reconnection tells a change (what was
    // notified meanwhile is lost).
    if (++ticks_ % 5 != 0) return;
    QSqlQuery q(db);
    if (live_ && q.exec(QStringLiteral("select 1"))) return;
    q = QSqlQuery();
    db.close();
    connectWatch();
    if (live_) notified();
}
