/*
 * Carries change notices from writers to listeners on the hub's thread. AnnounceChange sends a
 * notice through tell or, while a unit is open on the calling thread, keeps it in that thread's
 * own list. The outermost commit sends the list in order, and the outermost rollback empties it.
 * FollowChanges is the receiving end.
 */
#include "Changes.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

namespace
{
thread_local int openUnits = 0;
thread_local QList<DataChange> held;

void tell(const DataChange& change)
{
    ChangeHub& hub = ChangeHub::instance();
    if (QThread::currentThread() == hub.thread())
        emit hub.changed(change);
    else
        QMetaObject::invokeMethod(
            &hub, [change, &hub] { emit hub.changed(change); }, Qt::QueuedConnection);
}
} // namespace

ChangeHub& ChangeHub::instance()
{
    static ChangeHub* hub = [] {
        qRegisterMetaType<DataChange>();
        auto* h = new ChangeHub; // lives as long as the program
        if (QCoreApplication::instance()) h->moveToThread(QCoreApplication::instance()->thread());
        return h;
    }();
    return *hub;
}

void FollowChanges(QObject* receiver, const QString& table, int delayMs, std::function<void()> act,
                   std::function<bool(const DataChange&)> concerns)
{
    auto* later = new QTimer(receiver);
    later->setSingleShot(true);
    later->setInterval(delayMs);
    QObject::connect(later, &QTimer::timeout, receiver, std::move(act));
    QObject::connect(&ChangeHub::instance(), &ChangeHub::changed, later,
                     [later, table, concerns = std::move(concerns)](const DataChange& c) {
                         // A running timer is not restarted, so a steady stream of changes cannot
                         // put off the call: with a delay of 200 ms, changes at 0 and 150 give one
                         // call at about 200.
                         if ((c.table.isEmpty() || c.table == table) && (!concerns || concerns(c)) &&
                             !later->isActive())
                             later->start();
                     });
}

void AnnounceChange(const DataChange& change)
{
    // Another desk's change is committed already: it waits for no unit of this thread.
    if (openUnits > 0 && !change.elsewhere)
        held << change;
    else
        tell(change);
}

namespace changes
{
void unitOpened()
{
    ++openUnits;
}

void unitCommitted()
{
    // With two units open, the first commit lowers the count to 1 and returns; the second reaches
    // 0 and sends.
    if (openUnits > 0 && --openUnits > 0) return;
    const QList<DataChange> done = std::exchange(held, {});
    for (const DataChange& c : done)
        tell(c);
}

void unitRolledBack()
{
    if (openUnits > 0 && --openUnits > 0) return;
    held.clear();
}
} // namespace changes
