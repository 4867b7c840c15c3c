#include "ChangeWatch.h"

#include "common/SqlDialect.h"

#include <QAtomicInt>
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
    connect(&coalesce_, &QTimer::timeout, this, &ChangeWatch::changed);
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
    }
    error_.clear();
    live_ = true;
}

void ChangeWatch::notified()
{
    if (!coalesce_.isActive()) coalesce_.start();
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
