#include "ChangeNotifier.h"
#include "ChangeWatch.h"

#include "common/Changes.h"

#include <QSqlDatabase>
#include <memory>

namespace database
{
namespace
{
struct Following {
    std::unique_ptr<ChangeWatch> watch;
    QString of; // the database the watch follows
};

Following& following()
{
    static Following f;
    return f;
}

QString databaseOf(const QString& connection)
{
    const QSqlDatabase db = QSqlDatabase::database(connection, false);
    return db.driverName() + QLatin1Char('|') + db.hostName() + QLatin1Char('|') +
           QString::number(db.port()) + QLatin1Char('|') + db.databaseName();
}
} // namespace

bool FollowOtherDesks(const QString& connection)
{
    if (!QSqlDatabase::contains(connection)) return false;
    Following& f = following();
    const QString of = databaseOf(connection);
    if (f.watch && f.of == of) return f.watch->live();
    f.watch = std::make_unique<ChangeWatch>(connection);
    f.of = of;
    // What changed is read by whoever shows it: the change names no table.
    QObject::connect(f.watch.get(), &ChangeWatch::changed, [] {
        DataChange c;
        c.elsewhere = true;
        AnnounceChange(c);
    });
    return f.watch->live();
}

void StopFollowingOtherDesks()
{
    following().watch.reset();
    following().of.clear();
}
} // namespace database
