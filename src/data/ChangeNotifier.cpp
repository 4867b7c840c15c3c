#include "ChangeNotifier.h"
#include "ChangeWatch.h"
#include "Database.h"

#include "common/Changes.h"
#include "common/SqlDialect.h"

#include <QPointer>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <memory>

namespace database
{
namespace
{
// A file is followed by a watch of its own (its events and data version); a server by the
// connection's own subscription to the board's channel, so following takes no server connection
// of its own (a pooler's connections are few).
struct Following {
    std::unique_ptr<ChangeWatch> watch;
    QPointer<QSqlDriver> driver; // the server connection's, while it is subscribed
    QString of;                  // the database the watch follows
};

Following& following()
{
    static Following f;
    return f;
}

void tellElsewhere()
{
    DataChange c;
    c.elsewhere = true; // what changed is read by whoever shows it: the change names no table
    AnnounceChange(c);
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
                     [](const QString&, QSqlDriver::NotificationSource source, const QVariant&) {
                         if (source != QSqlDriver::SelfSource) tellElsewhere();
                     });
    return true;
}
} // namespace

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
    QObject::connect(f.watch.get(), &ChangeWatch::changed, [] { tellElsewhere(); });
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
