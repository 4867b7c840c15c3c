/*
 * Builds the surroundings a database test runs in and takes them down again. TestProgram ties the
 * application state to a folder, clock and dialogs of its own; TestDatabase adds the settings,
 * then creates and opens the working database, on a PostgreSQL server if asked. PgServer reads the
 * server's address from environment variables at each call, which lets OwnPgCluster redirect it by
 * changing the host variable. SeedClass() and RowTexts() then write and read rows through the open
 * connection.
 */
#include "TestSupport.h"
#include "common/Settings.h"

#include "common/IniFile.h"
#include "common/Sql.h"
#include "data/DataModule.h"
#include "data/Database.h"
#include <QSqlRecord>

#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <stdexcept>

QString stageDir()
{
    return QStringLiteral(PRESVO_STAGE_DIR);
}

TestProgram::TestProgram(bool withTemplate)
{
    // Copies, so that a test can change them and leave the staged files as they were.
    if (withTemplate)
        for (const char* f : {"SampleQuendra.mdb", "NoPhoto.png", "NoSign.jpg", "unSign.jpg"})
            QFile::copy(stageDir() + QLatin1Char('/') + QLatin1String(f), folder() + QLatin1String(f));
    initAppState(folder(), &clock, &dialogs);
    // The tests were written for a station of an earlier release: its settings keep what that
    // release had in force where a default changed since (as an upgrade keeps them).
    if (withTemplate) {
        // The sample database is open only around these two calls. The version goes in first, so
        // that it is already in the settings when KeepEarlierDefaults() runs.
        database::openSqliteFileReadOnly(QStringLiteral("ConSample"), appState().samplePath(),
                                         appState().DatabasePassword);
        WriteIni(QStringLiteral("Base"), QStringLiteral("Presvo.exe Version "), QStringLiteral("1.0.0.0"));
        KeepEarlierDefaults();
        database::closeConnection(QStringLiteral("ConSample"));
    }
}

TestProgram::~TestProgram()
{
    database::closeConnection(QStringLiteral("Con1"));
    database::closeConnection(QStringLiteral("ConSample"));
    // The clock and dialogs belong to this object, so the application state must not keep pointing
    // at them.
    appState().clock = nullptr;
    appState().dialogs = nullptr;
}

// Writes settings only and makes no folders. It needs initAppState() to have run for the folder in
// use.
void TestProgram::pointDataFolders()
{
    const QString d = dataFolder();
    WriteIni(QStringLiteral("Base"), QStringLiteral("DataBaseLocationPath"), d);
    WriteIni(QStringLiteral("Base"), QStringLiteral("BackupLocationPath"), d + QStringLiteral("/Backup"));
    WriteIni(QStringLiteral("Base"), QStringLiteral("存放終身學習資料路徑"), d + QStringLiteral("/CSV"));
    WriteIni(QStringLiteral("Base"), QStringLiteral("ImageFileLocationPath"),
             d + QStringLiteral("/查核資料檔案"));
}

// A host variable that is set but empty counts as no server.
bool PgServer::available()
{
    return !qEnvironmentVariableIsEmpty("PRESVO_TEST_PG_HOST");
}
QString PgServer::host()
{
    return qEnvironmentVariable("PRESVO_TEST_PG_HOST");
}
int PgServer::port()
{
    return qEnvironmentVariableIntValue("PRESVO_TEST_PG_PORT");
}
QString PgServer::user()
{
    return qEnvironmentVariable("PRESVO_TEST_PG_USER");
}
QString PgServer::password()
{
    return qEnvironmentVariable("PRESVO_TEST_PG_PASSWORD");
}

// An empty host or a port of 0 or less falls back to the environment's. The connection is returned
// unopened; opening it and removing its name are the caller's part.
QSqlDatabase PgServer::connection(const QString& name, const QString& database, const QString& host, int port)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    db.setHostName(host.isEmpty() ? PgServer::host() : host);
    db.setPort(port > 0 ? port : PgServer::port());
    db.setUserName(user());
    db.setPassword(password());
    db.setDatabaseName(database);
    return db;
}

// Gives an empty text on success, else the error. The name is new for each call, so one call
// cannot replace the connection of another.
QString PgServer::exec(const QString& database, const QString& sql)
{
    const QString name = QStringLiteral("pg_exec_") + QUuid::createUuid().toString(QUuid::Id128);
    QString error;
    {
        // The query and the database handle must be gone before removeDatabase(), which otherwise
        // finds the connection still in use; hence the block.
        QSqlDatabase db = connection(name, database);
        QSqlQuery q(db);
        if (!db.open())
            error = db.lastError().text();
        else if (!q.exec(sql))
            error = q.lastError().text();
    }
    QSqlDatabase::removeDatabase(name);
    return error;
}

namespace
{
// Goes through the "postgres" database, because a database cannot be created from within itself,
// and turns an error text into an exception.
void adminExec(const QString& sql)
{
    const QString error = PgServer::exec(QStringLiteral("postgres"), sql);
    if (!error.isEmpty()) throw std::runtime_error(error.toStdString());
}
} // namespace

// The old host is noted before the variable changes, for the destructor to put back.
OwnPgCluster::OwnPgCluster() : sharedHost_(qgetenv("PRESVO_TEST_PG_HOST"))
{
    if (!PgServer::available()) {
        error = QStringLiteral("no PostgreSQL cluster");
        return;
    }
    error = run("init");
    // A host that begins with a slash is taken by the PostgreSQL client library as the folder of
    // the server's socket.
    if (error.isEmpty()) qputenv("PRESVO_TEST_PG_HOST", dir_.path().toLocal8Bit());
}

// Leaves the host variable alone, so PgServer goes on talking to the server it had. Since a
// standby built after its primary noted the primary's folder as the host, it should be destroyed
// first.
OwnPgCluster::OwnPgCluster(StandbyOf standby) : sharedHost_(qgetenv("PRESVO_TEST_PG_HOST"))
{
    error = standby.primary.error.isEmpty() ? run("standby", {standby.primary.folder()})
                                            : QStringLiteral("no primary");
}

OwnPgCluster::~OwnPgCluster()
{
    qputenv("PRESVO_TEST_PG_HOST", sharedHost_);
    run("remove");
}

namespace
{
// Empty on success. A failed "init" gives "pg-cluster init: " and the script's output, errors
// included; the limit is two minutes.
QString runClusterScript(const QStringList& arguments)
{
    QProcess script;
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start(QStringLiteral(PRESVO_TEST_SOURCE_DIR "/../scripts/pg-cluster"), arguments);
    if (!script.waitForFinished(120000) || script.exitStatus() != QProcess::NormalExit ||
        script.exitCode() != 0)
        return QStringLiteral("pg-cluster %1: ").arg(arguments.value(0)) +
               QString::fromLocal8Bit(script.readAll());
    return {};
}
} // namespace

OwnPooler::OwnPooler(const QString& mode)
{
    error = PgServer::available() ? runClusterScript({QStringLiteral("pooler"), dir_.path(), mode})
                                  : QStringLiteral("no PostgreSQL cluster");
}

OwnPooler::~OwnPooler()
{
    runClusterScript({QStringLiteral("pooler-stop"), dir_.path()});
}

// The cluster's own folder always follows the verb: run("standby", {P}) passes "standby", this
// folder, then P.
QString OwnPgCluster::run(const char* verb, const QStringList& more)
{
    return runClusterScript(QStringList{QString::fromLatin1(verb), dir_.path()} + more);
}

QString PgServer::createDatabase()
{
    // The leading letter and the plain hex digits make a name that needs no quotes in SQL.
    const QString name = QStringLiteral("t_") + QUuid::createUuid().toString(QUuid::Id128);
    adminExec(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'").arg(name));
    return name;
}

// FORCE ends sessions still connected, which would otherwise block the drop.
void PgServer::dropDatabase(const QString& name)
{
    // Never thrown from a destructor: a server a test stopped for good goes with its cluster.
    PgServer::exec(QStringLiteral("postgres"),
                   QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
}

TestDatabase::TestDatabase(Engine engine)
{
    if (engine == Engine::Postgres) {
        if (!PgServer::available()) {
            // The error is set either way; skipped tells a test that running without a server was
            // allowed.
            skipped = qEnvironmentVariableIsSet("PRESVO_ALLOW_NO_PG");
            error = QStringLiteral(
                "PRESVO_TEST_PG_HOST is not set: run the tests through ./test, which starts PostgreSQL");
            return;
        }
        serverDb_ = PgServer::createDatabase();
        QFile f(program.folder() + QStringLiteral("deployment.ini"));
        f.open(QIODevice::WriteOnly);
        f.write("[Deployment]\nDatabasePassword=" + PgServer::password().toUtf8() + "\n");
        f.close();
        // The constructor of program had already run this before deployment.ini existed, so it
        // runs again, and the settings below are written after it.
        initAppState(program.folder(), &program.clock, &program.dialogs);
        const QString b = QStringLiteral("Base");
        WriteIni(b, QStringLiteral("useNetDB"), QStringLiteral("True"));
        WriteIni(b, QStringLiteral("NetDBHost"), PgServer::host());
        WriteIni(b, QStringLiteral("NetDBPort"), QString::number(PgServer::port()));
        WriteIni(b, QStringLiteral("NetDBName"), serverDb_);
        WriteIni(b, QStringLiteral("NetDBUser"), PgServer::user());
    }
    program.pointDataFolders();
    error = DataModule::create();
    if (!error.isEmpty()) return;
    const DataModule::OpenOutcome o = DataModule::openWorkingDatabase();
    error = o.errors.join(QLatin1Char('\n'));
    // Gives a silent failure a text of its own, so that an empty error means the database is open.
    if (error.isEmpty() && !o.opened) error = QStringLiteral("not opened");
}

TestDatabase::~TestDatabase()
{
    if (serverDb_.isEmpty()) return;
    // Closed before the drop; the destructor of program runs only after this body.
    database::closeConnection(QStringLiteral("Con1"));
    PgServer::dropDatabase(serverDb_);
}

void SeedClass(const ClassSeed& c)
{
    const QList<std::pair<const char*, QVariant>> columns{
        {"CourseId", c.CourseId},   {"Echelon", c.Echelon},
        {"Course", c.Course},       {"DateStart", c.DateStart},
        {"DateEnd", c.DateEnd},     {"DateBet", c.DateBet},
        {"TimeStart", c.TimeStart}, {"TimeEnd", c.TimeEnd},
        {"TotHours", c.TotHours},   {"CNo4", c.CNo4},
        {"CNo2", c.CNo2},           {"SignType", c.SignType},
        {"Place", c.Place},         {"Signer", c.Signer},
        {"Bookin", c.Bookin},       {"CourseContent", c.CourseContent}};
    QStringList names;
    QVariantList values;
    // A value that was never set is left out, so the column takes the table's default; an empty
    // text is set and is written. With only Course and Place set, the statement is "insert into
    // Courses (Course, Place) values (?, ?)".
    for (const auto& [name, value] : columns)
        if (value.isValid()) {
            names << QString::fromLatin1(name);
            values << value;
        }
    ExecOrThrow(QStringLiteral("insert into Courses (%1) values (%2)")
                    .arg(names.join(QStringLiteral(", ")),
                         QStringList(names.size(), QStringLiteral("?")).join(QStringLiteral(", "))),
                Con1(), values);
}

// TotHours must agree with the times: 09:00 to 12:00 is 3. A test that changes one changes the
// other.
ClassSeed OneDayClass(const QString& course, const QString& date)
{
    ClassSeed c;
    c.Course = course;
    c.DateStart = date;
    c.DateEnd = date;
    c.TimeStart = QStringLiteral("09:00");
    c.TimeEnd = QStringLiteral("12:00");
    c.TotHours = QStringLiteral("3");
    c.CNo4 = QStringLiteral("0001");
    c.CNo2 = QStringLiteral("必修");
    c.SignType = QStringLiteral("110000");
    return c;
}

// Null and empty cells look alike: 1, null, "a" becomes "1||a". Rows keep the query's order, so a
// test comparing several needs an "order by".
QStringList RowTexts(const QString& sql)
{
    QStringList out;
    for (const QSqlRecord& r : QueryRows(sql)) {
        QStringList cells;
        for (int i = 0; i < r.count(); ++i)
            cells << r.value(i).toString();
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}
