#pragma once
// Putting new program files in place so that neither a failure nor a power cut leaves a mix of
// old and new files behind.
//
// Every new file is first copied beside its target under a pending name (".NAME.new") and flushed
// to the disk. Then the journal (".presvo-install" in the folder, listing the names) is written
// and flushed: from that moment the installation is committed. The installed files step aside
// ("NAME.old"), the pending ones take their names, the directory is flushed and the journal and the
// old files are removed. An installation interrupted before its journal is rolled back (the pending
// files removed); one interrupted after it is completed. RecoverInstallation does either, and both
// the install copier and the station run it when they start.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <memory>

QString PendingName(const QString& name);
QString AsideName(const QString& name);
QString InstallJournal(const QString& folder);

// One file to install: its source, the name it takes in the folder and, when known, the digest
// and size its bytes must have (a package's manifest).
struct InstallSource {
    InstallSource(QString from, QString as, QByteArray digest = {}, qint64 bytes = -1)
        : source(std::move(from)), name(std::move(as)), sha256(std::move(digest)), size(bytes)
    {
    }
    QString source;
    QString name;
    QByteArray sha256; // empty: not checked
    qint64 size = -1;
};
// Installs each source file under its name in the folder (whole files or none). Each source is
// read once, from one descriptor: its digest is taken while its bytes go into the pending file,
// and a source that does not have its digest installs nothing. Pending files and the journal are
// created new (never through a link, never over a file someone else put there). Returns the text
// for the user, empty on success; on a failure every installed file is as it was.
QString InstallFiles(const QString& folder, const QList<InstallSource>& sources);

struct Recovery {
    bool completed = false;  // a committed installation was completed
    bool rolledBack = false; // pending files of an uncommitted one were removed
    QString error;           // a file that could not be put in place
};
// An installation of the folder was interrupted: its journal or a pending file is there.
bool InstallationInterrupted(const QString& folder);
// Completes or rolls back an interrupted installation of the folder; nothing when none was.
Recovery RecoverInstallation(const QString& folder);

// Held while files of the program folder are installed or recovered, so that the install copier
// and a station starting at the same moment never work on the folder together.
class InstallLock
{
public:
    explicit InstallLock(const QString& folder);
    ~InstallLock();
    bool acquire(int waitMs);
    void release();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
