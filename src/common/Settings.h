#pragma once
// Every setting of the station's settings file, declared once: its section, key, default, the
// default earlier releases' readers took, whose it is and which screen shows it. The readers and
// the settings screen take the default from here.
//
// Two kinds of settings. The machine's decide where the data goes and whom the station trusts
// (the server, the folders, the service and update addresses, the station number); in a packaged
// installation they are read only from the machine's file in /etc/presvo, which only root may
// write (sudo Presvo --set KEY=VALUE). The desk's choices (sounds, photographs, windows, ...) are
// each clerk's, in a file of the clerk's own, written beside and renamed into place; the
// machine's file gives their values where the clerk's holds none. A user-owned installation keeps
// one file in its program folder for both.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <vector>

enum class SettingOwner { Machine, Desk };
// What a value is: text, "True"/"False", a whole number, a folder, a service address, a time text.
enum class SettingType { Text, Flag, Number, Folder, Address, Times };

struct SettingDef {
    const char* section;
    const char* key;
    SettingType type;
    // In force when the key is missing. "{data}" stands for the default data folder, "{idno}" for
    // the caption of the identity column, "{service}" and "{update}" for the deployment's addresses.
    const char* defaultValue;
    // What the readers of an earlier release took when the key was missing, where that differed:
    // written into a file of that release once, so an upgrade changes nothing in force.
    const char* earlierDefault = nullptr;
    SettingOwner owner = SettingOwner::Desk;
    const char* screen = nullptr; // the screen that shows it, if one does
};

// The data folder where the settings name none: ~/PresvoDAP.
QString DefaultDataFolder();
// The caption of the identity column (SYS_CODE PSPN_DBGRID1/IDNO) of a database; empty when it
// is not open or has none.
QString IdentityCaption(const QSqlDatabase& db);

const std::vector<SettingDef>& SettingTable();
const SettingDef* FindSetting(const QString& section, const QString& key);
bool IsMachineSetting(const QString& section, const QString& key);

// The declared default, with its placeholders filled in.
QString DeclaredDefault(const SettingDef& s);
// A declared setting of [Base] (or `section`): the file's value, else the declared default.
QString Setting(const char* key, const char* section = "Base");
bool SettingFlag(const char* key, const char* section = "Base");

// Where the settings of this installation are read from and written to.
QString MachineSettingsPath();
QString DeskSettingsPath(); // the same file in a user-owned installation
// The machine's file may be believed for the machine's settings: in a packaged installation a
// plain file of root's that nobody else may write.
bool MachineSettingsTrusted();

// The one-time notices of machine settings found where a clerk can write them (ignored), each
// naming the key and where it belongs; taken once.
QStringList TakeSettingNotices();

// Reads and writes by the settings' owners (the routing of ReadIni and WriteIni).
QString ReadSetting(const QString& section, const QString& key, const QString& emptyValue,
                    const QString& defaultValue);
// False when the file cannot be written, or a clerk asks to write a machine setting in a
// packaged installation.
bool WriteSetting(const QString& section, const QString& key, const QString& value);

// The settings whose default changed: their earlier value written where a file of an earlier
// release lacks them (once; a file that no release used is left to the new defaults). Returns the
// keys written.
QStringList KeepEarlierDefaults();
