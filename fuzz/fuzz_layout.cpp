// An earlier layout's columns, as its database lists them (one name a line): the upgrade adds
// exactly the schema's columns the table lacks, on either engine, whatever else is listed.
#include "FuzzSupport.h"
#include "common/SqlDialect.h"
#include "data/Database.h"
#include "data/Schema.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QStringList present;
    for (const QString& line : Text(data, size).split(QLatin1Char('\n')))
        present << line.trimmed().toLower();
    for (const SqlDialect* dialect : {&SqlDialect::sqlite(), &SqlDialect::postgres()})
        for (const schema::Table& t : schema::tables()) {
            int missing = 0;
            for (const schema::Column& c : t.columns)
                missing += present.contains(c.name.toLower()) ? 0 : 1;
            const QStringList statements = database::addColumnStatements(*dialect, t, present);
            int alters = 0;
            for (const QString& s : statements)
                alters += s.startsWith(QLatin1String("ALTER TABLE")) ? 1 : 0;
            Require(alters == missing, "exactly the missing columns are added");
        }
    return 0;
}
