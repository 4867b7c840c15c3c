#include "ChangeNotifier.h"
#include "ChangeWatch.h"
#include "Database.h"
#include "Schema.h"

#include "common/Changes.h"
#include "common/Errors.h"
#include "common/Sql.h"
#include "common/SqlDialect.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <memory>
#include <utility>

namespace database
{
namespace
{
// The tables whose changes the other desks' screens follow, each with its column of the class (its
// key, its lesson's key or its number).
const std::pair<const char*, const char*> kFollowed[] = {
    {"PSIO", "INDEX_KEY"},   {"Booking", "INDEX_KEY"},      {"Courses", "CourseId"},
    {"Course", "INDEX_KEY"}, {"SwipeRefusal", "INDEX_KEY"}, {"SetAside", "INDEX_KEY"}};

// On a file the watch tells only that a connection committed, this program's own among them;
// what changed is read here. The working connection's data version moves only for the other
// connections' commits: a commit of its own is passed over with that one statement. A table whose
// newest row grew tells its new rows' classes, less the rows this program told already. A commit
// that added no row (a change or a removal) is told as a change of any table.
struct FileTables {
    QString connection;
    bool started = false;
    qint64 version = -1;               // the working connection's data version when last looked at
    QHash<QString, qint64> newest;     // table: its highest RID when last looked at
    QHash<QString, QSet<int>> ownRows; // table: rows this program wrote and told since

    QSqlDatabase db() const { return QSqlDatabase::database(connection, false); }
    qint64 highest(const QString& table) const
    {
        return QueryRowsOn(QStringLiteral("select max(RID) from %1").arg(table), db())
            .value(0)
            .value(0)
            .toLongLong();
    }
    qint64 dataVersion() const
    {
        return QueryRowsOn(QStringLiteral("PRAGMA data_version"), db()).value(0).value(0).toLongLong();
    }
    void start()
    {
        version = dataVersion();
        newest.clear();
        ownRows.clear();
        for (const auto& [t, key] : kFollowed)
            newest.insert(QLatin1String(t), highest(QLatin1String(t)));
        started = true;
    }
    QList<DataChange> newRows(const QString& table, const QString& keyColumn)
    {
        QList<DataChange> out;
        const qint64 now = highest(table), before = newest.value(table);
        if (now <= before) return out;
        newest.insert(table, now);
        QSet<int>& own = ownRows[table];
        QSet<QString> classes;
        for (const QSqlRecord& r : QueryRowsOn(
                 QStringLiteral("select RID, %1 from %2 where RID > ? and RID <= ?").arg(keyColumn, table),
                 db(), {before, now}))
            if (!own.remove(r.value(0).toInt())) classes.insert(r.value(1).toString());
        own.clear(); // rows told and not seen yet are not kept past one look
        for (const QString& key : classes)
            out << DataChange{table, key, {}, true};
        return out;
    }
    QList<DataChange> read()
    {
        if (!started) {
            start();
            return {DataChange{QString(), QString(), {}, true}};
        }
        const qint64 now = dataVersion();
        if (now == version) return {}; // this desk's own commit
        version = now;
        QList<DataChange> out;
        bool grew = false;
        for (const auto& [t, key] : kFollowed) {
            const qint64 before = newest.value(QLatin1String(t));
            out << newRows(QLatin1String(t), QLatin1String(key));
            grew = grew || newest.value(QLatin1String(t)) > before;
        }
        if (!grew) out << DataChange{QString(), QString(), {}, true};
        return out;
    }
    // A change this program told: its new rows are not told again as another desk's.
    void toldHere(const DataChange& c)
    {
        if (c.elsewhere || !newest.contains(c.table)) return;
        for (int rid : c.rids)
            if (rid > newest.value(c.table)) ownRows[c.table].insert(rid);
    }
};

// A file is followed by a watch of its own (its events and data version); a server by the
// connection's own subscription to the board's channel, so following takes no server connection
// of its own (a pooler's connections are few).
struct Following {
    std::unique_ptr<ChangeWatch> watch;
    QPointer<QSqlDriver> driver; // the server connection's, while it is subscribed
    QString of;                  // the database the watch follows
    FileTables file;
};

Following& following()
{
    static Following f;
    return f;
}

void tellFileChanges()
{
    try {
        for (const DataChange& c : following().file.read())
            AnnounceChange(c);
    } catch (const DbError&) {
        AnnounceChange(DataChange{QString(), QString(), {}, true}); // what changed is not known
    }
}

bool followServer(Following& f, QSqlDatabase db)
{
    QSqlDriver* driver = db.driver();
    if (f.driver == driver) return true;
    f.watch.reset();
    if (!driver || !driver->subscribeToNotification(ChangeWatch::channel())) return false;
    f.driver = driver;
    // The connection's own writes are told by their writers, in this program, already.
    QObject::connect(driver, &QSqlDriver::notification, driver,
                     [](const QString&, QSqlDriver::NotificationSource source, const QVariant& payload) {
                         if (source != QSqlDriver::SelfSource)
                             AnnounceChange(ChangeOfNotice(payload.toString()));
                     });
    return true;
}
} // namespace

DataChange ChangeOfNotice(const QString& payload)
{
    DataChange c;
    c.elsewhere = true;
    const qsizetype bar = payload.indexOf(QLatin1Char('|'));
    const QString table = bar < 0 ? payload : payload.left(bar);
    if (const schema::Table* t = schema::table(table)) c.table = t->name;
    if (bar >= 0 && !c.table.isEmpty()) c.classKey = payload.mid(bar + 1); // empty: the table has no key
    return c;
}

bool FollowOtherDesks(const QString& connection)
{
    if (!QSqlDatabase::contains(connection)) return false;
    QSqlDatabase db = QSqlDatabase::database(connection, false);
    if (!db.isOpen()) return false;
    Following& f = following();
    if (SqlDialect::of(db).isPostgres()) return followServer(f, db);
    const QString of = connectionIdentity(db);
    if (f.watch && f.of == of) return f.watch->live();
    f.driver = nullptr;
    f.watch = std::make_unique<ChangeWatch>(connection);
    f.of = of;
    f.file.connection = connection;
    try {
        f.file.start();
    } catch (const DbError&) {
        f.file.started = false; // looked at again at the first change
    }
    QObject::connect(f.watch.get(), &ChangeWatch::changed, [] { tellFileChanges(); });
    QObject::connect(&ChangeHub::instance(), &ChangeHub::changed, f.watch.get(),
                     [](const DataChange& c) { following().file.toldHere(c); });
    return f.watch->live();
}

void StopFollowingOtherDesks()
{
    Following& f = following();
    f.watch.reset();
    if (f.driver) f.driver->unsubscribeFromNotification(ChangeWatch::channel());
    f.driver = nullptr;
    f.of.clear();
}
} // namespace database
