#pragma once
// Other desks' changes to the working database, told through the change hub (common/Changes.h)
// as changes from elsewhere: on a file the change watch, on a server the working connection's own
// subscription to the board's channel (no connection of its own), one for the program.
#include "common/Changes.h"

#include <QString>

namespace database
{
// Follows the database of the connection (again when it was opened on another database). False
// when the watch cannot follow it (no connection, or its watch is not live).
bool FollowOtherDesks(const QString& connection = QStringLiteral("Con1"));
// The watch ends (the connection closes for good).
void StopFollowingOtherDesks();
// A server's notice on the board's channel, "<table>|<class key>" (a server of an earlier version
// sends the table alone), as a change from elsewhere. A table the program does not know is told
// as a change of any table.
DataChange ChangeOfNotice(const QString& payload);
} // namespace database
