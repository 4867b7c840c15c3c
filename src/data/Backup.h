#pragma once
// The backup of the working database: a consistent copy, checked before it is called done.
#include <QDateTime>
#include <QString>

// "yyyymmddhhmmss_QuendraBackup.mdb".
QString BackupFileName(const QDateTime& at);

// Copies the embedded working database into `target` from one snapshot (records still in the
// write-ahead log included; stations may go on recording meanwhile), then checks the copy (integrity
// and the row count of every table against the snapshot) and only then puts it in place under its
// name. On a server, pg_dump writes the copy when it is installed. Returns the text for the user,
// empty on success; on failure no file of that name is left.
QString BackupWorkingDatabase(const QString& target);
