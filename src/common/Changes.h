#pragma once
// What changed in the working database, told to whoever shows it: the screens follow changes
// instead of reading again after another screen closed. A writer of this process tells its change
// after its write; told while a unit of work (Transaction, WriteUnit) is open on its thread, the
// change waits for the unit's commit and is dropped with its rollback. Other desks' changes come
// through the change watch (data/ChangeNotifier), marked `elsewhere`.
#include <QList>
#include <QObject>
#include <QString>
#include <functional>

struct DataChange {
    QString table; // the table written ("PSIO", "Booking", "Courses", "Course", "settings"); empty: not known
    // When the writer knows it: the class's key, or the key of a lesson (the records, refusals
    // and set-aside rows carry their lesson's), or the class number.
    QString classKey;
    QList<int> rids;        // the rows, when known
    bool elsewhere = false; // told by the change watch: another connection committed

    // The change may be one of that class's, or of that lesson's.
    bool concerns(const QString& ofClass, const QString& ofLesson = QString()) const
    {
        return classKey.isEmpty() || classKey == ofClass || (!ofLesson.isEmpty() && classKey == ofLesson) ||
               ofClass.startsWith(classKey);
    }
};
Q_DECLARE_METATYPE(DataChange)

class ChangeHub : public QObject
{
    Q_OBJECT
public:
    static ChangeHub& instance();

signals:
    // On the hub's thread (the program's), whatever thread told the change.
    void changed(const DataChange& change);
};

// Tells the change (now, or at the commit of the unit open on this thread).
void AnnounceChange(const DataChange& change);

// How a screen follows the rows it shows: `act` runs `delayMs` after a change of `table`, or of
// one that names no table (another desk's), that `concerns` the screen (all, without it); changes
// close together run it once. Ends with `receiver`.
void FollowChanges(QObject* receiver, const QString& table, int delayMs, std::function<void()> act,
                   std::function<bool(const DataChange&)> concerns = {});

// The units of work hold the changes told while they are open (nested units: the outermost).
namespace changes
{
void unitOpened();
void unitCommitted();
void unitRolledBack();
} // namespace changes
