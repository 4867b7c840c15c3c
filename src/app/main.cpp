#include "admin/Installation.h"
#include "common/AppState.h"
#include "common/Clock.h"
#include "common/CommandLine.h"
#include "common/DateText.h"
#include "common/Deployment.h"
#include "common/Dialogs.h"
#include "common/IniFile.h"
#include "common/InstanceGuard.h"
#include "common/QtDialogs.h"
#include "common/ScreenHelpers.h"
#include "common/Signing.h"
#include "common/Sql.h"
#include "data/DataModule.h"
#include "data/Database.h"
#include "data/ServerRoles.h"
#include "platform/Fonts.h"
#include "reports/BoardWindow.h"
#include "reports/ReportPainter.h"
#include "service/Evidence.h"
#include "service/ServiceActions.h"
#include "station/StationDevices.h"
#include "station/StationWindow.h"
#include "station/TimeCheck.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace
{
// A database or conversion error that reaches the event loop is shown in the standard error box,
// as the screens' errors are; the program goes on.
class PresvoApplication : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const PresvoError& e) {
            report(e.text());
        }
        return false;
    }

private:
    static void report(const QString& text)
    {
        if (appState().dialogs) appState().dialogs->error(text);
    }
};

// The identity check page opens in the system's browser.
class DesktopBrowser : public Browser
{
public:
    void open(const QUrl& url) override { QDesktopServices::openUrl(url); }
};

bool displayAvailable()
{
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// "--verify-evidence FILE.zip": checks an evidence package against its manifest, offline and
// without a display; exit code 0 only when nothing is missing, added or changed.
int verifyEvidence(const char* file)
{
    const EvidenceCheck check = VerifyEvidence(QString::fromLocal8Bit(file));
    for (const QString& line : check.lines)
        std::printf("%s\n", line.toUtf8().constData());
    return check.ok ? 0 : 1;
}

// "--set-admin-password": asks twice on the terminal without echo and stores the hash in
// "system pass" of the settings file of the program folder (in a packaged installation the
// root-only file beside the machine's settings: run it with sudo).
QString readHidden(const char* prompt)
{
    std::fputs(prompt, stderr);
    termios saved{};
    const bool tty = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (tty) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    std::getline(std::cin, line);
    if (tty) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::fputs("\n", stderr);
    return QString::fromLocal8Bit(line.c_str());
}

int setAdminPassword()
{
    static SystemClock clock;
    initAppState(defaultProgramFolder(), &clock, nullptr);
    const QString first = readHidden("New administration password: ");
    const QString second = readHidden("Repeat it: ");
    if (first != second) {
        std::fputs("The two passwords differ; nothing was changed.\n", stderr);
        return 1;
    }
    const QString hash = first.isEmpty() ? QString() : HashAdminPassword(first);
    const QString error = !first.isEmpty() && hash.isEmpty()
                              ? QStringLiteral("The password could not be hashed.")
                              : StoreAdminPasswordHash(hash);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
        return 1;
    }
    std::fputs(first.isEmpty() ? "The administration password is removed.\n"
                               : "The administration password is set.\n",
               stderr);
    return 0;
}
// "--server-setup": the server database's roles (owner, station, administrator), as the login of
// the settings file (which must own the database's tables and may create roles); the station's
// login takes the deployment's database password, the administrator's is asked twice.
int serverSetup()
{
    static SystemClock clock;
    initAppState(defaultProgramFolder(), &clock, nullptr);
    if (!DataModule::serverMode()) {
        std::fputs("Server mode is not set (useNetDB=True in Presvo.ini).\n", stderr);
        return 1;
    }
    const database::ServerSettings server = DataModule::serverSettings();
    const QString owner = readHidden(("Password of " + server.user.toStdString() + ": ").c_str());
    const QString admin = readHidden("New password of presvo_admin: ");
    if (admin != readHidden("Repeat it: ")) {
        std::fputs("The two passwords differ; nothing was changed.\n", stderr);
        return 1;
    }
    DataModule::create();
    QString error =
        database::openServer(QStringLiteral("ConSetup"), server, owner, ConSample(), appState().samplePath());
    if (error.isEmpty())
        error = database::SetUpServerRoles(QSqlDatabase::database(QStringLiteral("ConSetup"), false),
                                           appState().DatabasePassword, admin);
    database::closeConnection(QStringLiteral("ConSetup"));
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
        return 1;
    }
    std::fputs("The roles are set up. Stations log in as presvo_station: set NetDBUser=presvo_station.\n",
               stderr);
    return 0;
}

const QList<ProgramOption>& programOptions()
{
    static const QList<ProgramOption> options{
        {QStringLiteral("verify-evidence"), QStringLiteral("FILE.zip"),
         QStringLiteral("Check an evidence package against its manifest, offline; exit status 0 only when "
                        "nothing is missing, added or changed.")},
        {QStringLiteral("set-admin-password"), QString(),
         QStringLiteral("Set the administration password (asked twice on the terminal) in the settings file "
                        "of the program folder; an empty one removes it.")},
        {QStringLiteral("new-venue-key"), QStringLiteral("FILE"),
         QStringLiteral(
             "Make the venue's signing key pair: the secret key into the new file FILE (set "
             "VenueSecretKeyFile to it in deployment.ini), the public key printed for the venue to "
             "publish. Every evidence manifest is then signed.")},
        {QStringLiteral("board"), QString(),
         QStringLiteral(
             "Show the attendance board full-screen (read only), for a second monitor or a machine "
             "that only watches: the classes of the day, live with every station's records.")},
        {QStringLiteral("server-setup"), QString(),
         QStringLiteral("Server mode: make the database's roles (owner, presvo_station, presvo_admin) as the "
                        "login of the settings file; the administrator's password is asked twice.")}};
    return options;
}

// --help, --version, the program's own options and a refused command line; -1 when the station
// is to start.
int commandLine(int argc, char* argv[])
{
    const CommandLineAnswer c = AnswerCommandLine(
        argc, argv,
        {QStringLiteral("Presvo"), QStringLiteral("The check-in station of the training attendance system."),
         QStringLiteral("Start arguments, shown once at the start of the station.")},
        programOptions());
    if (c.done >= 0) return c.done;
    if (c.chosen == QLatin1String("set-admin-password")) {
        QCoreApplication core(argc, argv);
        return setAdminPassword();
    }
    if (c.chosen == QLatin1String("server-setup")) {
        QCoreApplication core(argc, argv);
        return serverSetup();
    }
    if (c.chosen == QLatin1String("verify-evidence"))
        return verifyEvidence(c.value.toLocal8Bit().constData());
    if (c.chosen == QLatin1String("board")) return -2;
    if (c.chosen == QLatin1String("new-venue-key")) {
        QString publicKey;
        const QString error = WriteSigningKeyPair(c.value, &publicKey);
        if (!error.isEmpty()) {
            std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
            return 1;
        }
        std::printf("VenuePublicKey=%s\n", publicKey.toLatin1().constData());
        std::fprintf(stderr, "Set VenueSecretKeyFile=%s in deployment.ini; publish the public key.\n",
                     c.value.toLocal8Bit().constData());
        return 0;
    }
    return -1;
}

// "--board": the working database and the board, without the station (a desk on the same machine
// goes on as it was).
int runBoard(QtDialogs& dialogs)
{
    if (const QString e = DataModule::create(); !e.isEmpty()) dialogs.error(e);
    const DataModule::OpenOutcome opened = DataModule::openWorkingDatabase();
    for (const QString& e : opened.errors)
        dialogs.error(e);
    if (!opened.opened) return 1;
    BoardWindow board;
    board.showFullScreen();
    return QApplication::exec();
}
} // namespace

int main(int argc, char* argv[])
{
    // With the right to set the clock, nothing of the environment chooses settings or plug-ins.
    DropUnsafeEnvironment(SecureExecution());
    if (SecureExecution()) {
        QStringList arguments;
        for (int i = 0; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
        if (const QString refused = OptionRefusedUnderSecureExecution(arguments, programOptions());
            !refused.isEmpty()) {
            std::fprintf(stderr, "%s: refused while the program holds extra rights\n",
                         refused.toLocal8Bit().constData());
            return 2;
        }
    }
    const int done = commandLine(argc, argv);
    if (done >= 0) return done;
    const bool boardOnly = done == -2;
    if (!displayAvailable()) {
        std::fputs(
            "Presvo needs a graphical display, and none was found (DISPLAY is not set).\n"
            "Start it from a desktop session, or without a screen: xvfb-run ./presvo (Debian package xvfb)\n",
            stderr);
        return 2;
    }
    PresvoApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Presvo"));
    QApplication::setApplicationDisplayName(QStringLiteral("Presvo"));
    InstallFontSubstitutions();
    InstallScreenBehaviour();
    InstallChineseTranslations();

    static SystemClock clock;
    static QtDialogs dialogs;
    if (boardOnly) {
        initAppState(defaultProgramFolder(), &clock, &dialogs);
        static PrintPreview boardPreview;
        appState().preview = &boardPreview;
        return runBoard(dialogs);
    }
    // One station per user: a second start tells the running one and ends.
    if (InstanceGuard::tellRunning("5120")) return 0;
    InstanceGuard guard;
    guard.listen();

    initAppState(defaultProgramFolder(), &clock, &dialogs);
    static DesktopBrowser browser;
    appState().browser = &browser;
    static PrintPreview preview;
    appState().preview = &preview;
    // An update that a power cut interrupted is completed or rolled back before anything runs.
    if (InstallLock lock(appState().ProgramFolder);
        InstallationInterrupted(appState().ProgramFolder) && lock.acquire(30000))
        if (const Recovery r = RecoverInstallation(appState().ProgramFolder); !r.error.isEmpty())
            dialogs.error(r.error);
    const QString versionError = DataModule::stampProgramVersion(QApplication::applicationFilePath());
    if (!versionError.isEmpty()) dialogs.error(versionError);

    const QString sampleError = DataModule::create();
    if (!sampleError.isEmpty()) dialogs.error(sampleError);

    QtCamera camera;
    QtSoundPlayer sound;
    SntpTimeServer timeServer(Deployment::load(appState().ProgramFolder).timeServer);
    TimedatedClockSetter clockSetter;
    StationWindow station({&camera, &sound, &timeServer, &clockSetter});
    // The updater's request ends the station, also while one of its boxes is open.
    bool closing = false;
    QObject::connect(&guard, &InstanceGuard::closeRequested, &app, [&closing] {
        closing = true;
        QApplication::closeAllWindows();
        QCoreApplication::exit(0);
    });
    // The station is on the screen before its working database is opened: the password check of
    // the database is a deliberately slow key derivation, and the desk sees the window at once.
    ShowAndPaint(&station, 200);
    if (!station.activate()) return 1; // no camera while photographs are on
    if (closing) return 0;
    return QApplication::exec();
}
