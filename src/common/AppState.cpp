/*
 * Holds the one AppState object of the process and prepares the surroundings it depends on: the
 * program folder, the environment and the clock. Start-up calls initAppState(), and the rest of
 * the program then reads the result through appState() and ProgramClock().
 */
#include "AppState.h"
#include "Clock.h"
#include "Deployment.h"

#include <QCoreApplication>
#include <QDir>
#include <sys/auxv.h>

AppState& appState()
{
    static AppState state;
    return state;
}

const Clock& ProgramClock()
{
    static const SystemClock system;
    // The state is asked on every call, so a clock set later takes effect at once.
    if (const Clock* c = appState().clock) return *c;
    return system;
}

bool SecureExecution()
{
    // The kernel sets AT_SECURE when starting the executable raised the process's privileges, for
    // example through file capabilities.
    return getauxval(AT_SECURE) != 0;
}

void DropUnsafeEnvironment(bool secure)
{
    if (!secure) return;
    for (const char* name : {"PRESVO_HOME",           "QT_PLUGIN_PATH",         "QT_QPA_PLATFORM_PLUGIN_PATH",
                             "QT_QPA_PLATFORMTHEME",  "QT_QPA_GENERIC_PLUGINS", "QT_STYLE_OVERRIDE",
                             "QT_DEBUG_PLUGINS",      "QT_LOGGING_CONF",        "QT_MEDIA_BACKEND",
                             "QT_XCB_GL_INTEGRATION", "QT_QUICK_BACKEND",       "QML2_IMPORT_PATH",
                             "QML_IMPORT_PATH",       "GST_PLUGIN_PATH",        "GST_PLUGIN_SYSTEM_PATH",
                             "FONTCONFIG_FILE",       "FONTCONFIG_PATH",        "XDG_CONFIG_HOME",
                             "XDG_CONFIG_DIRS",       "XDG_DATA_DIRS"})
        qunsetenv(name);
}

QString defaultProgramFolder()
{
    QString folder = SecureExecution() ? QString() : qEnvironmentVariable("PRESVO_HOME");
    if (folder.isEmpty()) folder = QCoreApplication::applicationDirPath();
    folder = QDir::cleanPath(QDir(folder).absolutePath());
    return folder + QLatin1Char('/');
}

void initAppState(const QString& programFolder, Clock* clock, Dialogs* dialogs)
{
    AppState& s = appState();
    // The reset also clears `browser` and `preview`, which must be assigned again after this call.
    s = AppState();
    s.ProgramFolder =
        programFolder.endsWith(QLatin1Char('/')) ? programFolder : programFolder + QLatin1Char('/');
    s.clock = clock;
    s.dialogs = dialogs;
    // Comes last because the settings are looked up in the ProgramFolder set above.
    s.DatabasePassword = Deployment::load(s.ProgramFolder).databasePassword;
}
