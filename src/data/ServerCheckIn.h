#pragma once
// Server-side functions of the schema (PostgreSQL only): the check-in in one statement.
#include <QSqlDatabase>
#include <QStringList>

namespace database
{
QStringList serverFunctionStatements();
// The version of the functions: raise it with every change of them.
inline constexpr const char* kFunctionsVersion = "presvo functions 6";
// Creates or replaces them; false when the database is a file or the user may not create them
// (the station then checks in with several statements, as before).
bool createServerFunctions(QSqlDatabase db);
} // namespace database
