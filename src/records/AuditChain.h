#pragma once
// The chain of a class's audit trail: each audit row carries the SHA-256 of the previous row of
// the same class number with its own content, so a row removed, altered or put in between breaks
// the chain from there on. The evidence manifest carries the chain's head.
#include "RecordChanges.h"

#include <QSqlDatabase>
#include <QString>

// The hash of a row after `previous` (empty for the class's first row): the hex SHA-256 of the
// previous hash and the row's time, station, operation, record number, old and new values, each
// on a line of its own (the server's trigger computes the same).
QString AuditChainHash(const QString& previous, const RecordAudit& row);
// The class number a record's key belongs to (its first ClassNoLength characters).
QString AuditClassNo(const QString& indexKey);
// The last hash of the class's chain, empty when it has no row yet. On a server the chain is
// locked for the caller's transaction first, so two writers never hang rows on one hash.
QString LastChainHash(const QSqlDatabase& db, const QString& classNo);

struct AuditChainCheck {
    bool ok = true;
    int rows = 0;
    QString head;     // the hash of the class's last row
    int brokenAt = 0; // the first audit row (its RID) whose hash does not follow
    QString line;     // in words
};
// Reads the class's chain in order and checks every link. Throws DbError.
AuditChainCheck VerifyAuditChain(const QSqlDatabase& db, const QString& classNo);

// The class's audit trail as the evidence carries it: one JSON object a line, in order (rid, time,
// station, operation, record, old, new, hash). Throws DbError.
QByteArray AuditTrailFile(const QSqlDatabase& db, const QString& classNo);
// The chain of such a file, checked link by link as VerifyAuditChain checks the table; a line that
// is not a row breaks it there (brokenAt: its row number, or 0 when it names none).
AuditChainCheck CheckAuditTrail(const QByteArray& file);
// The rows of such a file (each row's hash in chainHash), lines that are no row left out.
QList<RecordAudit> AuditTrailRows(const QByteArray& file);
