#pragma once
// Other desks' changes to the working database, told through the change hub (common/Changes.h)
// as changes from elsewhere: on a file the change watch, on a server the working connection's own
// subscription to the board's channel (no connection of its own), one for the program.
#include <QString>

namespace database
{
// Follows the database of the connection (again when it was opened on another database). False
// when the watch cannot follow it (no connection, or its watch is not live).
bool FollowOtherDesks(const QString& connection = QStringLiteral("Con1"));
// The watch ends (the connection closes for good).
void StopFollowingOtherDesks();
} // namespace database
