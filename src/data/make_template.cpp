// Builds the template database "SampleQuendra.mdb" from the schema and the seed rows.
// Usage: make_template <seed folder> <output file>
#include "common/Sql.h"
#include "data/Database.h"
#include "data/Schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <cstdio>

// Builds into "<output file>.part" and renames it at the end, so a failed build leaves an earlier
// output file untouched. Returns 0 on success, 1 on failure and 2 for wrong arguments.
int main(int argc, char* argv[])
{
    // Qt needs the application object before it can load the SQL driver.
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fputs("usage: make_template <seed folder> <output file>\n", stderr);
        return 2;
    }
    const QDir seeds(QString::fromLocal8Bit(argv[1]));
    const QString out = QString::fromLocal8Bit(argv[2]);
    const QString temp = out + QStringLiteral(".part");
    // SQLite would open a leftover file with its old tables, while createSchema expects an empty
    // database.
    QFile::remove(temp);
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("template"));
        db.setDatabaseName(temp);
        if (!db.open()) {
            std::fprintf(stderr, "cannot create %s\n", qPrintable(temp));
            return 1;
        }
        error = database::createSchema(db);
        for (const char* table : {"SYS_CODE", "sys_ini", "SYS_Help"})
            if (error.isEmpty())
                error = database::loadSeedFile(
                    db, QString::fromLatin1(table),
                    seeds.filePath(QString::fromLatin1(table) + QStringLiteral(".tsv")));
        // An exception becomes an error text here, so it takes the same cleanup path below as a
        // schema or seed failure.
        if (error.isEmpty()) {
            try {
                ExecOrThrow(
                    QStringLiteral(
                        "insert into SYS_CODE (CODE_TYPE, CODE_SEQ, CODE_DESC, RW) values (?, ?, ?, ?)"),
                    db,
                    {QStringLiteral("DBVersion"), schema::layoutVersion(), QStringLiteral("資料庫版本"),
                     QStringLiteral("0000000")});
            } catch (const DbError& e) {
                error = e.text();
            }
        }
        db.close();
    }
    // Runs after the inner block because Qt wants no QSqlDatabase handle alive when its connection
    // is removed.
    QSqlDatabase::removeDatabase(QStringLiteral("template"));
    if (!error.isEmpty()) {
        std::fprintf(stderr, "make_template: %s\n", qPrintable(error));
        QFile::remove(temp);
        return 1;
    }
    // QFile::rename does not overwrite, so the old output must go first.
    QFile::remove(out);
    if (!QFile::rename(temp, out)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
        return 1;
    }
    return 0;
}
