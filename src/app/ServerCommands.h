#pragma once
// The command-line work of a server's owner: the roles, and each station's own login.
#include <QString>

// Asks on the terminal without echo (the answer read from standard input when there is none).
QString ReadHidden(const char* prompt);
// "--server-setup": the roles, functions and trigger, as the login of the settings file; the
// layout of an older server brought to this program's first. Exit status.
int ServerSetup();
// "--add-station NN" (add) and "--remove-station NN": a station's own login made, renewed or
// revoked, as the login of the settings file. Exit status.
int StationLoginCommand(bool add, const QString& stationNo);
