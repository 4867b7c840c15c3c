#pragma once
#include <QString>

class Browser;
class Clock;
class Dialogs;
class ReportPreview;

// The process-wide values that every screen reads. Set at start-up and by the screens that own
// each value; nothing else of the program is global.
struct AppState {
    QString EditionText = QStringLiteral("翠嶺院委託辦理訓練講習班");
    QString SystemName = QStringLiteral("Presvo");
    QString DatabaseFileName = QStringLiteral("Quendra.mdb");
    QString SampleDatabaseFileName = QStringLiteral("SampleQuendra.mdb");
    QString DatabasePassword;
    QString ServerLoginPassword; // the password of the station's login on a server
    QString ProgramFolder;       // with a trailing separator
    QString SettingsFileName = QStringLiteral("Presvo.ini");
    // Where Presvo.ini and deployment.ini live: the program folder, or in a packaged installation
    // the machine's settings folder (SettingsFolderOf); with a trailing separator.
    QString SettingsFolder;
    // A packaged installation: the folder of the clerk's own desk settings (empty: the user's
    // configuration folder, ~/.config/presvo), and the owner the machine's file must have (root).
    QString DeskSettingsFolder;
    unsigned MachineSettingsOwner = 0;
    int ClassNoLength = 11;
    QString StationNo = QStringLiteral("00");
    QString WorkTableSuffix = QStringLiteral("00");
    QString HelpScreenName;
    QString HelpJobScreen; // the data module's vString: the screen part (tab) of the help key
    QString EditionKind;
    QString ProgramVersion;
    QString VersionText;
    bool SystemManagerMode = false;
    bool KioskSession = false; // "--kiosk": the desk is locked whatever the settings say
    QString ImeName = QStringLiteral("中文 (繁體) - 注音");
    QString DateDialogValue;
    QString DateDialogFormat;

    // Seams. Never null once the application (or a test) has started.
    Clock* clock = nullptr;
    Dialogs* dialogs = nullptr;
    Browser* browser = nullptr;       // opens the identity check page; may be null (nothing opens)
    ReportPreview* preview = nullptr; // shows a sheet before it is saved; may be null (no preview)

    QString settingsPath() const { return SettingsFolder + SettingsFileName; }
    // A packaged installation: the settings are the machine's, in a folder of root's.
    bool packaged() const { return SettingsFolder != ProgramFolder; }
    QString samplePath() const { return ProgramFolder + SampleDatabaseFileName; }
};

AppState& appState();

// Program folder: PRESVO_HOME when set, else the folder of the running executable; with a
// trailing separator.
QString defaultProgramFolder();
// The settings folder of a program folder: the folder that the package's marker file
// "settings-folder" in it names (one absolute path, for example /etc/presvo), else the program
// folder itself; with a trailing separator.
QString SettingsFolderOf(const QString& programFolder);
// A packaged installation's program folder: its marker names another settings folder.
bool IsPackagedProgramFolder(const QString& programFolder);

// A process with more rights than its user (the right to set the clock, cap_sys_time) runs in
// secure-execution mode; true then.
bool SecureExecution();
// In secure execution only an allow-list of environment variables stays (the display, the user,
// the language: SafeUnderSecureExecution); everything else, which could choose the settings files
// (PRESVO_HOME), plug-ins (Qt's and GStreamer's) or libraries, is removed before anything reads it.
// Called first thing by the program; `secure` is SecureExecution() there.
bool SafeUnderSecureExecution(const QString& variable);
void DropUnsafeEnvironment(bool secure);

// Resets the state to its initial values with the given program folder, clock and dialogs, and
// reads the deployment settings of that folder. Used at start-up and by tests.
void initAppState(const QString& programFolder, Clock* clock, Dialogs* dialogs);
