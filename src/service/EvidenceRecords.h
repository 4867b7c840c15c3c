#pragma once
// The record file's lines one by one: beside N.csv the package carries N_RecordHashes.txt, the
// SHA-256 of each line of it with the record's number, so a check of the package names the record
// that was changed, removed or added, not only the file.
#include "Evidence.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

inline const QString kRecordHashesSuffix = QStringLiteral("_RecordHashes.txt");

// The hashes file of a record file: a title line, then "<line>  <record number>  <sha-256>" for
// every line of it (the header's record number is "-").
QByteArray RecordHashesOf(const QByteArray& recordFile);
// The lines of the record file `name` that are not what the hashes file says, in words:
// "record 000000012 (line 3 of N.csv) differs", "… is missing", "line 9 of N.csv added".
QStringList RecordsThatDiffer(const QString& name, const QByteArray& recordFile, const QByteArray& hashes);
// Writes N_RecordHashes.txt beside the work folder's N.csv (none, and a stale one removed, without
// a record file). Returns the text for the user, empty on success.
QString WriteRecordHashes(const EvidencePaths& paths);
