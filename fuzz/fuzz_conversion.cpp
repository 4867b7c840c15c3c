// An earlier edition's database as the conversion reads it: its records' table with columns of
// the input's names and declared types (one "NAME TYPE" a line) and rows of the input's values
// (after a form feed, one row a line, values separated by "|"). Whatever it holds, the
// conversion carries it or refuses it with a message, and the working database opens after.
#include "FuzzSupport.h"
#include "admin/Conversion.h"
#include "common/AppState.h"
#include "common/Clock.h"
#include "common/IniFile.h"
#include "common/Sql.h"
#include "data/Database.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace
{
// Writes a new database holding the current schema at the path, replacing a file already there. An
// empty result means success; otherwise it is the error text, which both callers test with
// isEmpty().
QString makeFile(const QString& path)
{
    QFile::remove(path);
    {
        // The inner block ends the life of db before removeDatabase, since Qt needs every handle
        // to a connection gone before its name is removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fuzz_make"));
        db.setDatabaseName(path);
        if (!db.open()) return QStringLiteral("open");
        const QString e = database::createSchema(db);
        db.close();
        if (!e.isEmpty()) return e;
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fuzz_make"));
    return {};
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    static SystemClock clock;
    const QString program = dir.path() + QStringLiteral("/program/");
    const QString folder = dir.path() + QStringLiteral("/data");
    // Folders, program state and the sample database are set up once per process; only the working
    // database is made again for each input.
    static const bool ready = [&] {
        QDir().mkpath(program);
        QDir().mkpath(folder);
        initAppState(program, &clock, nullptr);
        WriteIni(QStringLiteral("Base"), QStringLiteral("DataBaseLocationPath"), folder);
        return makeFile(program + appState().SampleDatabaseFileName).isEmpty();
    }();
    if (!ready) std::abort();
    const QString working = folder + QStringLiteral("/Quendra.mdb");
    if (!makeFile(working).isEmpty()) return 0;
    if (!database::openSqliteFile(QStringLiteral("Con1"), working, appState().DatabasePassword, true).isEmpty())
        return 0;
    const QList<QByteArray> parts = Bytes(data, size).split('\f');
    // Names and types are pasted unquoted into the SQL below, so only plain identifiers of up to
    // 21 characters and simple type words get through.
    static const QRegularExpression name(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,20}$"));
    static const QRegularExpression type(QStringLiteral("^[A-Za-z() 0-9]{0,20}$"));
    QStringList columns, declared;
    for (const QString& line : QString::fromUtf8(parts.value(0)).split(QLatin1Char('\n'))) {
        // "IOTIME varchar(6)" gives the name IOTIME and the type varchar(6); a line with no space
        // gives an empty type, which SQLite accepts.
        const QString n = line.section(QLatin1Char(' '), 0, 0), t = line.section(QLatin1Char(' '), 1).trimmed();
        // SQLite compares column names without regard to case, so a repeat, or a second RID, would
        // make the whole create fail.
        if (name.match(n).hasMatch() && type.match(t).hasMatch() && !columns.contains(n, Qt::CaseInsensitive) &&
            n.compare(QLatin1String("RID"), Qt::CaseInsensitive) != 0) {
            columns << n;
            declared << n + QLatin1Char(' ') + t;
        }
    }
    QSqlQuery q(Con1());
    q.exec(QStringLiteral("drop table PSIO"));
    // The result is not checked: a column named by a keyword, such as "select", passes the pattern
    // but fails here, leaving no PSIO table for the conversion to find.
    q.exec(QStringLiteral("create table PSIO (RID INTEGER PRIMARY KEY AUTOINCREMENT%1%2)")
               .arg(declared.isEmpty() ? QString() : QStringLiteral(", "), declared.join(QStringLiteral(", "))));
    int rows = 0;
    for (const QString& line : QString::fromUtf8(parts.value(1)).split(QLatin1Char('\n'))) {
        // At most 20 rows are inserted, and none without a column to fill.
        if (columns.isEmpty() || ++rows > 20) break;
        QStringList marks;
        for (int i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        QSqlQuery insert(Con1());
        insert.prepare(QStringLiteral("insert into PSIO (%1) values (%2)").arg(columns.join(','), marks.join(',')));
        const QStringList values = line.split(QLatin1Char('|'));
        for (int i = 0; i < columns.size(); ++i)
            insert.addBindValue(values.value(i));
        insert.exec();
    }
    const QString said = ConvertWorkingDatabase(dir.path() + QStringLiteral("/backup.mdb"));
    // An empty answer means carried; one of blanks alone breaks the property.
    Require(said.isEmpty() || !said.trimmed().isEmpty(), "carried, or refused with a message");
    // Con1 is opened anew for each input, after its file has been replaced.
    database::closeConnection(QStringLiteral("Con1"));
    return 0;
}
