#pragma once
#include "common/AppState.h"
#include "common/Clock.h"
#include "common/Dialogs.h"

#include <QSqlDatabase>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <deque>
#include <ostream>

// Readable failure messages for Qt texts.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os)
{
    *os << '[' << l.join(QStringLiteral(" | ")).toStdString() << ']';
}

// Records every text the program shows and gives the answers queued by the test.
class ScriptedDialogs : public Dialogs
{
public:
    struct Shown {
        QString text;
        QStringList captions;
    };
    void message(const QString& text) override { shown.push_back({text, {}}); }
    void error(const QString& text) override { shown.push_back({text, {}}); }
    Button askWithButtons(const QString& text, Kind, const QList<ButtonSpec>& buttons,
                          Button defaultButton) override
    {
        QStringList captions;
        for (const ButtonSpec& b : buttons)
            captions << b.caption;
        shown.push_back({text, captions});
        if (answers.empty()) return defaultButton;
        const Button b = answers.front();
        answers.pop_front();
        return b;
    }
    QStringList texts() const
    {
        QStringList t;
        for (const Shown& s : shown)
            t << s.text;
        return t;
    }

    std::deque<Button> answers;
    std::deque<QString> folderAnswers;
    QString chooseFolder(const QString& start) override
    {
        folderStarts.push_back(start);
        if (folderAnswers.empty()) return {};
        const QString f = folderAnswers.front();
        folderAnswers.pop_front();
        return f;
    }
    std::vector<QString> folderStarts;
    std::vector<Shown> shown;
};

// The folder of the built program: the template database lives there.
QString stageDir();

// The rows of a query, each as its values joined by "|".
QStringList RowTexts(const QString& sql);

// A class (a Courses row) for a test: the columns set here are inserted, the others stay NULL.
struct ClassSeed {
    QString CourseId = QStringLiteral("11300000001");
    QString Echelon = QStringLiteral("01");
    // Left unset: NULL.
    QVariant Course{};
    QVariant DateStart{};
    QVariant DateEnd{};
    QVariant DateBet{};
    QVariant TimeStart{};
    QVariant TimeEnd{};
    QVariant TotHours{};
    QVariant CNo4{};
    QVariant CNo2{};
    QVariant SignType{};
    QVariant Place{};
    QVariant Signer{};
    QVariant Bookin{};
    QVariant CourseContent{};
};
void SeedClass(const ClassSeed& c);
// A one-day class as the reports and the service read it: 09:00-12:00, 3 hours, subject 0001
// 必修, check-in and check-out.
ClassSeed OneDayClass(const QString& course = QStringLiteral("消防講習"),
                      const QString& date = QStringLiteral("2024/01/05"));

// A temporary program folder holding a copy of the template database, with the application
// state pointing at it, a fixed clock and scripted dialogs. The data folders go below it.

class TestProgram
{
public:
    explicit TestProgram(bool withTemplate = true);
    ~TestProgram();
    QString folder() const { return dir_.path() + QLatin1Char('/'); }
    QString dataFolder() const { return dir_.path() + QStringLiteral("/data"); }
    // Writes DataBaseLocationPath and the other folders into the settings file.
    void pointDataFolders();

    QTemporaryDir dir_;
    FixedClock clock{QDateTime(QDate(2024, 1, 5), QTime(9, 7, 3, 250))};
    ScriptedDialogs dialogs;
};

// The private PostgreSQL cluster that ./test starts. Makes a fresh database per call.
struct PgServer {
    static bool available();
    static QString host();
    static int port();
    static QString user();
    static QString password();
    // Creates an empty database with a unique name and returns the name.
    static QString createDatabase();
    static void dropDatabase(const QString& name);
    // One statement on a database of the cluster, through a connection of its own (another
    // station, or the administrator); the error text, empty when done.
    static QString exec(const QString& database, const QString& sql);
    // A connection (not opened) under the name to a database of the cluster, or of another server
    // of the test's (a standby, a pooler) at host and port.
    static QSqlDatabase connection(const QString& name, const QString& database, const QString& host = {},
                                   int port = 0);
};

// A server of the test's own beside the cluster ./test starts (the same user, password and port,
// a socket folder of its own) that the test may stop at once and start again, as a power cut or a
// crash stops a venue's server. PgServer points at it while it lives.
class OwnPgCluster
{
public:
    OwnPgCluster();
    // A streaming standby of the primary's cluster, started; PgServer goes on pointing at the
    // primary. promote() makes it take writes.
    struct StandbyOf {
        const OwnPgCluster& primary;
    };
    explicit OwnPgCluster(StandbyOf standby);
    ~OwnPgCluster();
    OwnPgCluster(const OwnPgCluster&) = delete;
    OwnPgCluster& operator=(const OwnPgCluster&) = delete;
    QString error; // empty when the server runs
    // pg_ctl stop -m immediate, and start again. Return the script's complaint, empty when done.
    QString stopImmediately() { return run("stop"); }
    QString start() { return run("start"); }
    QString promote() { return run("promote"); }
    QString folder() const { return dir_.path(); }

private:
    QString run(const char* verb, const QStringList& more = {});
    QTemporaryDir dir_;
    QByteArray sharedHost_;
};

// pgbouncer on a socket of its own (port 6432) before the cluster PgServer points at, pooling
// in the mode given ("session", "transaction").
class OwnPooler
{
public:
    explicit OwnPooler(const QString& mode);
    ~OwnPooler();
    OwnPooler(const OwnPooler&) = delete;
    OwnPooler& operator=(const OwnPooler&) = delete;
    QString error; // empty when it runs
    QString folder() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
};

enum class Engine { Sqlite, Postgres };
inline const char* engineName(Engine e)
{
    return e == Engine::Sqlite ? "SQLite" : "PostgreSQL";
}

// A test program with its working database open as Con1 on the engine: the embedded file made
// from the template, or a fresh server database (server mode) on the test cluster.
class TestDatabase
{
public:
    explicit TestDatabase(Engine engine);
    ~TestDatabase();
    // Empty when the database is open; otherwise why not (the test fails on it).
    QString error;
    bool skipped = false; // no cluster and PRESVO_ALLOW_NO_PG set
    TestProgram program;

private:
    QString serverDb_;
};

// For parameterised suites: "SQLite" and "PostgreSQL" as test name suffixes.
#define PRESVO_BOTH_ENGINES(Suite)                                                                           \
    INSTANTIATE_TEST_SUITE_P(Engines, Suite, ::testing::Values(Engine::Sqlite, Engine::Postgres),            \
                             [](const auto& info) { return std::string(engineName(info.param)); })
