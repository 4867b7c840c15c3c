/*
 * Keeps a station recording while its server is away, using a local SQLite file as a second
 * database. While online, the class's rows are copied into that file and new server records are
 * added beside them. Going offline reopens the same file under the name Con1, so the rest of the
 * station keeps working through the connection it knows. From then on a trigger queues each
 * inserted PSIO row. Once Con1 is the server again, catching up sends the queue in batches and
 * then the refused swipes. The Offline flag lives in the file itself, so it outlasts a restart and
 * is shared by both connections.
 */
#include "Journal.h"
#include "common/Changes.h"

#include "CheckIn.h"
#include "common/AppState.h"
#include "common/Files.h"
#include "common/IniFile.h"
#include "common/Sql.h"
#include "data/ClassKey.h"
#include "data/DataModule.h"
#include "data/Database.h"
#include "records/DeskExceptions.h"
#include "records/RecordKinds.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QSqlRecord>

namespace
{
// Two connection names can point at the same file: this one is the journal's own, while Con1
// points at the file only between going offline and being reconnected.
const QString kJournal = QStringLiteral("Journal");
const QString kCon1 = QStringLiteral("Con1");

// The journal's own tables: the records waiting for the server, whether the station is offline
// (only then does a new record wait), and the log of records the server already had.
const char* const kJournalTables[] = {
    "CREATE TABLE IF NOT EXISTS JournalPending (RID INTEGER PRIMARY KEY)",
    "CREATE TABLE IF NOT EXISTS JournalState (Offline INTEGER NOT NULL)",
    "INSERT INTO JournalState SELECT 0 WHERE NOT EXISTS (SELECT 1 FROM JournalState)",
    "CREATE TABLE IF NOT EXISTS JournalLog (At TEXT, Line TEXT)",
    "CREATE TRIGGER IF NOT EXISTS journal_pending AFTER INSERT ON PSIO"
    " WHEN (SELECT Offline FROM JournalState) = 1 BEGIN"
    " UPDATE PSIO SET RecordUid = lower(hex(randomblob(16))) WHERE RID = NEW.RID;"
    " INSERT INTO JournalPending (RID) VALUES (NEW.RID); END"};

// Opens the journal under a connection name, made from the template when it is not there yet.
QString open(const QString& connection)
{
    // Every statement in kJournalTables can be run again without harm, so a file from an earlier
    // run takes the same path as a fresh one. The template is copied only when no file exists;
    // otherwise waiting records would be overwritten.
    const QString file = journal::path();
    if (!QFileInfo::exists(file)) {
        if (!CopyDurablyNew(appState().samplePath(), file))
            return QStringLiteral("無法建立離線記錄檔：") + file;
    }
    QString error = database::openSqliteFile(connection, file, appState().DatabasePassword, true);
    // The layout comes before the journal's own tables because the trigger is created on PSIO and
    // writes its RecordUid column.
    if (error.isEmpty()) error = database::upgradeLayoutInPlace(QSqlDatabase::database(connection, false));
    if (!error.isEmpty()) return error;
    try {
        for (const char* s : kJournalTables)
            ExecOrThrow(QString::fromLatin1(s), QSqlDatabase::database(connection, false));
    } catch (const DbError& e) {
        return e.text();
    }
    return {};
}

// The journal under its own name (Con1 being the server), opened once.
QSqlDatabase journalDb(QString* error)
{
    // path() reads the settings on each call, so comparing it with the open connection's file name
    // notices a changed data folder.
    if (QSqlDatabase::contains(kJournal)) {
        QSqlDatabase db = QSqlDatabase::database(kJournal, false);
        if (db.isOpen() && db.databaseName() == journal::path()) return db;
        // Qt wants no live handle on a connection when it is removed, so the local one is emptied
        // first.
        db = QSqlDatabase();
        database::closeConnection(kJournal); // another folder's journal (the settings changed)
    }
    *error = open(kJournal);
    // The handle comes back even when opening failed; callers must look at the error before using
    // it.
    return QSqlDatabase::database(kJournal, false);
}

// JournalState holds a single row, so the update needs no condition. At 1 the trigger gives each
// new PSIO row a random identity and queues it; at 0 inserts pass through unqueued.
void setOffline(QSqlDatabase db, bool offline)
{
    ExecOrThrow(QStringLiteral("update JournalState set Offline = ?"), db, {offline ? 1 : 0});
}

// Records go to the server in batches, one statement each; the journal lets them go after the
// server's commit, one local transaction per batch.
constexpr qsizetype kBatch = 500;

// The class's registrants by the identity their records carry, with their names (the first one
// of an identity, as a look-up finds it).
QHash<QString, QString> namesByIdentity(QSqlDatabase j, const StationState& st)
{
    // Read once per catch-up rather than once per record. The key is built with the station's save
    // column, the same form in which records carry their identity.
    QHash<QString, QString> out;
    ForEachRow(QStringLiteral("select ") + RegistrantIdentitySql(st.saveColumn) +
                   QStringLiteral(", NAME from Booking where INDEX_KEY = ? order by RID"),
               j, {st.classKey}, [&out](const QSqlQuery& q) {
                   const QString id = q.value(0).toString();
                   // Rows arrive by RID, so keeping the first insert gives the lowest RID's name
                   // when two registrants share an identity.
                   if (!out.contains(id)) out.insert(id, q.value(1).toString());
               });
    return out;
}

// Fields are taken by position and must match the select list in catchUp: 0 is RID, 1 IDNO, 2
// IODATE and so on up to 9, RecordUid. Inserting a column there shifts every index here.
QJsonObject recordJson(const QHash<QString, QString>& names, const StationState& st, const QSqlRecord& r)
{
    // An identity without a registrant yields an empty name, and the record is still sent.
    const QString name = names.value(r.value(1).toString().trimmed());
    // Judged from the station's settings at the time of sending, not from anything stored with the
    // record.
    const bool temporary =
        st.preBooking && (st.signer == QStringLiteral("內部") || st.signer == QStringLiteral("內外"));
    return QJsonObject{{QStringLiteral("uid"), r.value(9).toString()},
                       {QStringLiteral("idno"), r.value(1).toString()},
                       {QStringLiteral("date"), r.value(2).toString()},
                       {QStringLiteral("time"), r.value(3).toString()},
                       {QStringLiteral("type"), r.value(4).toString()},
                       {QStringLiteral("key"), r.value(5).toString()},
                       {QStringLiteral("way"), r.value(6).toString()},
                       {QStringLiteral("door"), r.value(7).toString()},
                       {QStringLiteral("ntp"), r.value(8).toString()},
                       {QStringLiteral("class"), st.classKey},
                       {QStringLiteral("temporary"), temporary},
                       {QStringLiteral("column"), st.saveColumn},
                       {QStringLiteral("name"), name}};
}

// Sends one batch and lets go of its records by the server's answer. The queue is touched only
// after a complete answer, so an error before that leaves the whole batch waiting for the next
// catch-up, with the same uids.
void sendBatch(QSqlDatabase j, const StationState& st, const QHash<QString, QString>& names,
               const QList<QSqlRecord>& batch, journal::CatchUp& out)
{
    QJsonArray records;
    for (const QSqlRecord& r : batch)
        records << recordJson(names, st, r);
    const QStringList kinds = journal::CatchUpKinds(
        QueryScalar(QStringLiteral("select presvo_catch_up_many(?)"),
                    {QString::fromUtf8(QJsonDocument(records).toJson(QJsonDocument::Compact))})
            .toString()
            .toUtf8(),
        batch.size());
    // Without one known kind per record there is no telling which were taken, so nothing is
    // removed from the queue.
    if (kinds.isEmpty()) throw DbError(QStringLiteral("伺服器的回覆不完整"));
    Transaction tx(j);
    for (qsizetype i = 0; i < batch.size(); ++i) {
        const QSqlRecord& r = batch[i];
        const QString& kind = kinds[i];
        // A record the server has already of that day and type, or one it refuses (nobody of the
        // class, a day out of reach): told in the log, not sent again.
        if (kind == QLatin1String("duplicate") || kind == QLatin1String("refused")) {
            ++(kind == QLatin1String("duplicate") ? out.duplicates : out.refused);
            ExecOrThrow(QStringLiteral("insert into JournalLog (At, Line) values (?, ?)"), j,
                        {QDateTime::currentDateTime().toString(Qt::ISODate),
                         (kind == QLatin1String("duplicate") ? QStringLiteral("已有同日同類紀錄，未上傳：")
                                                             : QStringLiteral("伺服器拒收，未上傳：")) +
                             r.value(1).toString() + QLatin1Char(' ') + r.value(2).toString() +
                             QLatin1Char(' ') + r.value(3).toString() + QLatin1Char(' ') +
                             r.value(4).toString()});
        } else {
            ++out.sent;
        }
        // Done for every kind, including duplicates and refusals, which would otherwise be sent
        // again at each catch-up. The PSIO row itself stays in the journal.
        ExecOrThrow(QStringLiteral("delete from JournalPending where RID = ?"), j, {r.value(0)});
    }
    if (out.sent > 0) AnnounceChange({QStringLiteral("PSIO"), QString(), {}}); // the server has them
    tx.commit();
}
// The swipes refused offline go to the server's boards too, each let go once the server has it.
void sendRefusals(QSqlDatabase j)
{
    // Each row is deleted right after its own hand-over. If the third of five fails, the first two
    // are gone and the other three remain for next time.
    for (const QSqlRecord& r : QueryRowsOn(
             QStringLiteral(
                 "select RID, AtTime, DOOR, INDEX_KEY, IDShown, Reason from SwipeRefusal order by RID"),
             j)) {
        const QString error =
            KeepRefusal(Con1(), {r.value(1).toString(), r.value(2).toString(), r.value(3).toString(),
                                 r.value(4).toString(), r.value(5).toString()});
        if (!error.isEmpty()) throw DbError(error);
        ExecOrThrow(QStringLiteral("delete from SwipeRefusal where RID = ?"), j, {r.value(0)});
    }
}
} // namespace

namespace journal
{
QStringList CatchUpKinds(const QByteArray& answer, qsizetype records)
{
    // Text that is not a JSON array parses to an empty array, which the size check then rejects.
    const QJsonArray kinds = QJsonDocument::fromJson(answer).array();
    // Three records answered by two kinds give an empty list, since the kinds are matched to
    // records by position alone.
    if (kinds.size() != records || records == 0) return {};
    static const QStringList known{QStringLiteral("recorded"), QStringLiteral("sent"),
                                   QStringLiteral("duplicate"), QStringLiteral("refused")};
    QStringList out;
    for (const QJsonValue& k : kinds) {
        // A single unknown or non-string entry voids the whole answer, not just its own record.
        if (!known.contains(k.toString())) return {};
        out << k.toString();
    }
    return out;
}

QString path()
{
    const QString folder = ReadIni(QStringLiteral("Base"), QStringLiteral("DataBaseLocationPath"), QString(),
                                   DataModule::defaultDataFolder());
    return QDir(folder).filePath(QStringLiteral("Journal.mdb"));
}

// Replaces the journal's class rows with those on Con1, which must be the server at this point.
QString refreshCopy(const QString& classKey, const QString& rocDay)
{
    QString error;
    QSqlDatabase j = journalDb(&error);
    if (!error.isEmpty()) return error;
    try {
        // The queue holds RIDs of PSIO rows, and PSIO is emptied below; clearing it with records
        // waiting would lose them. This counts as success, so the caller gets no error text.
        if (QueryScalarOn(QStringLiteral("select count(*) from JournalPending"), j).toInt() > 0) return {};
        const ClassKey key(classKey);
        // The deletes and all five copies are committed together, so a copy that fails midway does
        // not replace the previous one with half a class.
        Transaction tx(j);
        setOffline(j, false);
        for (const char* t : {"PSIO", "Courses", "Course", "Booking", "SYS_CODE"})
            ExecOrThrow(QStringLiteral("delete from ") + QLatin1String(t), j);
        // The day goes after the two bounds of the range, matching the order of the placeholders
        // in the PSIO condition.
        const QVariantList numberDay = key.numberRange() << rocDay;
        const struct {
            const char* table;
            QString where;
            QVariantList params;
        } copies[] = {{"Courses", ClassKey::coursesCondition(), {key.text()}},
                      {"Course", QStringLiteral("INDEX_KEY = ?"), {key.text()}},
                      {"Booking", QStringLiteral("INDEX_KEY >= ? and INDEX_KEY < ?"), key.keyRange()},
                      {"SYS_CODE", QString(), {}},
                      {"PSIO", QStringLiteral("INDEX_KEY >= ? and INDEX_KEY < ? and IODATE = ?"), numberDay}};
        for (const auto& c : copies) {
            const QString e = database::copyRows(Con1(), j, QString::fromLatin1(c.table), c.where, c.params);
            if (!e.isEmpty()) throw DbError(e);
        }
        tx.commit();
    } catch (const DbError& e) {
        return e.text();
    }
    return {};
}

// Called with a Recorded outcome, whose stored fields are filled. The row is not queued, because
// the Offline flag is 0 while the server answers.
void keep(const StationState& st, const CheckInOutcome& out)
{
    QString error;
    QSqlDatabase j = journalDb(&error);
    if (!error.isEmpty()) return;
    try {
        ExecOrThrow(
            QStringLiteral("insert into PSIO (IDNO, IODATE, IOTIME, IOTYPE, INDEX_KEY, IOWay, DOOR, NET, NTP)"
                           " values (?, ?, ?, ?, ?, ?, ?, 'N', ?)"),
            j,
            {out.savedId, out.storedDate, out.storedTime, out.ioType, out.storedIndexKey, out.storedWay,
             st.stationNo, st.ntpFlag});
    } catch (const DbError&) {
        // The copy only serves the duplicate rule offline; the record itself is on the server.
    }
}

bool hasCopy(const QString& classKey)
{
    // Checked first because opening the journal would create the file, and a mere question should
    // not do that.
    if (!QFileInfo::exists(path())) return false;
    QString error;
    QSqlDatabase j = journalDb(&error);
    if (!error.isEmpty()) return false;
    const QString sql = classKey.isEmpty() ? QStringLiteral("select count(*) from Courses")
                                           : QStringLiteral("select count(*) from Courses where ") +
                                                 ClassKey::coursesCondition();
    try {
        return QueryScalarOn(sql, j, classKey.isEmpty() ? QVariantList() : QVariantList{classKey}).toInt() >
               0;
    } catch (const DbError&) {
        return false;
    }
}

int pending()
{
    // Zero is also the answer when the journal cannot be opened or read.
    QString error;
    QSqlDatabase j = journalDb(&error);
    if (!error.isEmpty()) return 0;
    try {
        return QueryScalarOn(QStringLiteral("select count(*) from JournalPending"), j).toInt();
    } catch (const DbError&) {
        return 0;
    }
}

QString goOffline()
{
    // The name must be free before the journal can take it. From here Con1 is no longer the
    // server, even if an error is returned. Nothing here checks that the journal holds the class;
    // hasCopy answers that.
    database::closeConnection(kCon1);
    const QString error = open(kCon1);
    if (!error.isEmpty()) return error;
    try {
        setOffline(Con1(), true);
    } catch (const DbError& e) {
        return e.text();
    }
    return {};
}

// Needs Con1 to be the server again. The counts cover what was done before any error, so a result
// can hold both sent records and an error text.
CatchUp catchUp(const StationState& st)
{
    CatchUp out;
    QSqlDatabase j = journalDb(&out.error);
    if (!out.error.isEmpty()) return out;
    try {
        // Cleared before anything is read, so that rows added by keep from now on do not join the
        // queue.
        setOffline(j, false);
        const QList<QSqlRecord> rows = QueryRowsOn(
            QStringLiteral(
                "select p.RID, IDNO, IODATE, IOTIME, IOTYPE, INDEX_KEY, IOWay, DOOR, NTP, RecordUid"
                " from PSIO p join JournalPending w on w.RID = p.RID order by p.RID"),
            j);
        const QHash<QString, QString> names = namesByIdentity(j, st);
        // With 1200 records waiting the batches are 500, 500 and 200. A batch that throws ends the
        // loop and also skips the refusals.
        for (qsizetype at = 0; at < rows.size(); at += kBatch)
            sendBatch(j, st, names, rows.mid(at, kBatch), out);
        sendRefusals(j);
    } catch (const DbError& e) {
        out.error = e.text();
    }
    return out;
}
} // namespace journal
