#include "Checkpoints.h"

#include <sqlite3.h>

#include <QFile>
#include <QHash>
#include <QSet>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace database
{
namespace
{
// One thread for every file of the process. It speaks to the files through the engine's own
// calls (no connection of the framework, which belongs to the thread that opened it), opens a
// file only for reading and writing (never making one that is gone) and passes over a file that
// is busy: the next round takes it. A checkpoint that copies nothing costs a look at the log.
class Checkpointer
{
public:
    ~Checkpointer() { stop(); }

    void hold(const QString& connection, const QString& path)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        held_.insert(connection, path);
        if (!worker_.joinable()) {
            stopping_ = false;
            worker_ = std::thread([this] { run(); });
        }
    }

    void release(const QString& connection)
    {
        bool last = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            held_.remove(connection);
            last = held_.isEmpty();
        }
        if (last) stop();
    }

    std::atomic<int> done{0};

private:
    void stop()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
    }

    void run()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!wake_.wait_for(lock, std::chrono::seconds(1), [this] { return stopping_; })) {
            const QList<QString> values = held_.values();
            const QSet<QString> paths(values.begin(), values.end()); // a file two connections hold: once
            lock.unlock();
            for (const QString& path : paths)
                checkpoint(path);
            lock.lock();
        }
    }

    // Opened for each round: a file replaced meanwhile (a restored backup) is the one checkpointed.
    void checkpoint(const QString& path)
    {
        if (!QFile::exists(path)) return;
        sqlite3* h = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &h, SQLITE_OPEN_READWRITE, nullptr) ==
            SQLITE_OK) {
            int logged = 0, copied = 0;
            // The file's header is read first: only then does the connection know it is logged.
            if (sqlite3_exec(h, "PRAGMA schema_version", nullptr, nullptr, nullptr) == SQLITE_OK &&
                sqlite3_wal_checkpoint_v2(h, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logged, &copied) ==
                    SQLITE_OK &&
                copied > 0)
                ++done;
        }
        sqlite3_close(h);
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    QMultiHash<QString, QString> held_; // connection -> file
    std::thread worker_;
    bool stopping_ = false;
};

Checkpointer& checkpointer()
{
    static Checkpointer c;
    return c;
}
} // namespace

void holdCheckpoints(const QString& connectionName, const QString& path)
{
    checkpointer().hold(connectionName, path);
}

void releaseCheckpoints(const QString& connectionName)
{
    checkpointer().release(connectionName);
}

int checkpointsDone()
{
    return checkpointer().done;
}
} // namespace database
