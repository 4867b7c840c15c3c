/*
 * Keeps two help texts per pair of helpID and JobScreen in the table SYS_Help, which can exist
 * both in the template and in the working database. Reading takes the system text through
 * ConSample and the notes from the working database. Both save functions go through one
 * update-or-insert helper, which is given the statement runner and the row counter as functions,
 * so the same logic serves either database.
 */
#include "HelpTexts.h"

#include "common/Sql.h"
#include "data/DataModule.h"

namespace
{
const QString kCount = QStringLiteral("select count(*) from SYS_Help where helpID = ? and JobScreen = ?");

// Updates the column of the key's row, or inserts the row.
void upsert(const QString& column, const QString& helpId, const QString& jobScreen, const QString& text,
            const std::function<bool(const QString&, const QVariantList&)>& run,
            const std::function<int()>& count)
{
    // The system text and the notes of a key share one row, so the second of them to be saved has
    // to update the row that the first one inserted. The column name becomes part of the statement
    // text and must therefore be a literal of this code; the values are bound.
    if (count() > 0)
        run(QStringLiteral("update SYS_Help set %1 = ? where helpID = ? and JobScreen = ?").arg(column),
            {text, helpId, jobScreen});
    else
        run(QStringLiteral("insert into SYS_Help (helpID, JobScreen, %1) values (?, ?, ?)").arg(column),
            {helpId, jobScreen, text});
}
} // namespace

HelpTexts ReadHelpTexts(const QString& helpId, const QString& jobScreen)
{
    HelpTexts h;
    // A failed read of the template leaves the system text empty and still lets the notes be read.
    try {
        h.system =
            QueryScalarOn(QStringLiteral("select HelpText from SYS_Help where helpID = ? and JobScreen = ?"),
                          ConSample(), {helpId, jobScreen})
                .toString();
    } catch (const DbError&) {
    }
    h.notesTable = TableExists(QStringLiteral("SYS_Help"));
    if (h.notesTable)
        h.notes =
            QueryScalar(QStringLiteral("select HelpText2 from SYS_Help where helpID = ? and JobScreen = ?"),
                        {helpId, jobScreen})
                .toString();
    return h;
}

void SaveSystemHelp(const QString& helpId, const QString& jobScreen, const QString& text)
{
    if (TableExists(QStringLiteral("SYS_Help")))
        upsert(
            QStringLiteral("HelpText"), helpId, jobScreen, text,
            [](const QString& sql, const QVariantList& p) { return ExecSilently(sql, p); },
            [&] {
                return QueryScalar(kCount, {helpId, jobScreen}).toInt();
            });
    const auto save = [&](const QSqlDatabase& sample) {
        // The count and the write use the same connection, because a key may have its row in one
        // database and not yet in the other.
        upsert(
            QStringLiteral("HelpText"), helpId, jobScreen, text,
            [&sample](const QString& sql, const QVariantList& p) { return ExecWithMessage(sql, sample, p); },
            [&] {
                return QueryScalarOn(kCount, sample, {helpId, jobScreen}).toInt();
            });
    };
    // A template that cannot be opened for writing: the read-only one tells the failing statement.
    if (!DataModule::withWritableTemplate(save).isEmpty()) save(ConSample());
}

void SaveHelpNotes(const QString& helpId, const QString& jobScreen, const QString& text)
{
    if (!TableExists(QStringLiteral("SYS_Help"))) return;
    upsert(
        QStringLiteral("HelpText2"), helpId, jobScreen, text,
        [](const QString& sql, const QVariantList& p) { return ExecSilently(sql, p); },
        [&] {
            return QueryScalar(kCount, {helpId, jobScreen}).toInt();
        });
}
