#pragma once
#include "Database.h"
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>

// The data module: the template connection ConSample and the working connection Con1.
namespace DataModule
{

// Data-module creation: closes Con1 and opens ConSample on the template in the program folder.
// Returns an error text for the standard error box, empty when the template opened.
QString create();

// Runs `work` on a connection of its own to the template that may write it, closed again at once
// (ConSample is open for reading only). Returns the database's message when the template cannot be
// opened so, empty when `work` ran.
QString withWritableTemplate(const std::function<void(const QSqlDatabase&)>& work);

struct OpenOutcome {
    bool opened = false;
    QStringList errors; // for the standard error box, in order
};
// Creates the data folders, copies the template when the working database is missing, and
// opens Con1 (the embedded file, or the server database when useNetDB is set). An embedded
// database of this edition whose layout is older than the template's is backed up into the backup
// folder and upgraded in place; a server's of another version, and one of an earlier edition, are
// left for the conversion.
OpenOutcome openWorkingDatabase();
// The layout version of the template ("DBVersion"); empty when it cannot be read.
QString templateLayoutVersion();

struct VersionOutcome {
    QString workingVersion;
    QString sampleVersion;
    bool compared = false; // the template was there to compare with
    bool mismatch = false;
    QString message; // the mismatch message, empty when none
};
// Compares the layout versions of working database and template and writes the version keys
// of section "Base". executablePath gives the program's file date and time.
VersionOutcome checkVersions(const QString& executablePath);

// Sets ProgramVersion, EditionKind and VersionText from the executable. Returns the error text
// when its version cannot be read (the version compiled into this program is used then).
QString stampProgramVersion(const QString& executablePath);

// Server mode: the working database is on a server (setting useNetDB).
bool serverMode();
// Server mode: the server, database, role and TLS settings of the settings file.
database::ServerSettings serverSettings();
// Server mode with its roles, the station logging in as presvo_station: it may only check in.
bool stationLoginOnly();
// The working connection as presvo_admin with the password (kept by the caller for the run, never
// stored), for the administration screens; the error text, empty when done. openAsStation goes
// back to the settings' login.
QString openAsAdministrator(const QString& password);
void openAsStation();
// Server mode: Con1 still reaches the server (a statement answers).
bool serverReachable();
// Server mode: Con1 closed and opened again, as at start-up, without a message; true when the
// server answers again.
bool reconnect();

// Default data folder of this platform: "PresvoDAP" in the user's home folder.
QString defaultDataFolder();
// The photograph and evidence folder: setting ImageFileLocationPath, and when it is blank the
// folder "查核資料檔案" of the default data folder (never the root of the disk).
QString imageFolder();
// The copies of a class's exports for the clerk (spreadsheets, the board's lists): "匯出/<class
// number>" in the image folder, outside the class's folder that the evidence packs. Empty for a
// class number that would leave it.
QString exportFolder(const QString& classNo);
// The working database can be found: the station works on a server, or the settings name a
// database folder that holds the working database file.
bool WorkingDatabaseLocated();

} // namespace DataModule
