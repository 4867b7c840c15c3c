#pragma once
// The write-ahead logs of the embedded files are copied back into their files by a thread of
// their own, so a check-in's commit never waits for that copy (a commit that crossed the log's
// bound used to run it, a stall of a tenth of a second at a large file).
#include <QString>

namespace database
{
// While the connection is open, its file's log is checkpointed about once a second off the
// connection's thread; the connection itself checkpoints only past a far larger bound.
void holdCheckpoints(const QString& connectionName, const QString& path);
void releaseCheckpoints(const QString& connectionName);
// Checkpoints done since the program started (for tests).
int checkpointsDone();
} // namespace database
