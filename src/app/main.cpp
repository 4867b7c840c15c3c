#include "ServerCommands.h"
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
#include "common/Settings.h"
#include "common/Signing.h"
#include "common/Sql.h"
#include "data/ChangeNotifier.h"
#include "data/DataModule.h"
#include "data/Database.h"
#include "platform/Fonts.h"
#include "platform/System.h"
#include "reports/BoardWindow.h"
#include "reports/ReportPainter.h"
#include "service/Evidence.h"
#include "service/EvidenceSignature.h"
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

namespace
{
// A database or conversion error that no screen answered reaches the event loop: the clerk is
// told in words what happened and what to do, the engine's own text goes to the program's log
// (the standard error, which the desktop session keeps); the program goes on.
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
        qCritical("unanswered error: %s", qPrintable(text));
        if (appState().dialogs)
            appState().dialogs->error(
                QStringLiteral("作業未完成：資料庫或檔案發生錯誤，詳細內容已寫入程式記錄。請再試一次；"
                               "仍不成功時，請通知系統管理人員。"));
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

// "--verify-evidence FILE.zip [--venue-key KEY]": checks an evidence package against its
// manifest, offline and without a display. Exit code 0 only when nothing is missing, added or
// changed and a trusted venue key signed it; 1 when the package does not hold; 3 when it holds
// but is unsigned or signed by a key not trusted (its fingerprint is printed, to be pinned).
int verifyEvidence(const QString& file, const QString& venueKey)
{
    QList<QByteArray> trusted;
    if (!venueKey.isEmpty()) {
        QFile keys(venueKey);
        const bool isFile = QFileInfo(venueKey).isFile();
        if (isFile && !keys.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "無法讀取信任的場地金鑰：%s\n", venueKey.toLocal8Bit().constData());
            return 2;
        }
        QString error;
        trusted = VenueKeysFromText(isFile ? keys.read(1 << 20) : venueKey.toLatin1(), &error);
        if (!error.isEmpty()) {
            std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
            return 2;
        }
    }
    const EvidenceCheck check = VerifyEvidence(file, trusted);
    for (const QString& line : check.lines)
        std::printf("%s\n", line.toUtf8().constData());
    return !check.ok ? 1 : check.trusted ? 0 : 3;
}

// "--set-admin-password": asks twice on the terminal without echo and stores the hash in
// "system pass" of the settings file of the program folder (in a packaged installation the
// root-only file beside the machine's settings: run it with sudo).
int setAdminPassword()
{
    static SystemClock clock;
    initAppState(defaultProgramFolder(), &clock, nullptr);
    const QString first = ReadHidden("新的系統管理密碼：");
    const QString second = ReadHidden("再輸入一次：");
    if (first != second) {
        std::fputs("兩次輸入的密碼不同，未做任何變更。\n", stderr);
        return 1;
    }
    const QString hash = first.isEmpty() ? QString() : HashAdminPassword(first);
    const QString error = !first.isEmpty() && hash.isEmpty() ? QStringLiteral("密碼無法雜湊，未做任何變更。")
                                                             : StoreAdminPasswordHash(hash);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
        return 1;
    }
    std::fputs(first.isEmpty() ? "系統管理密碼已移除。\n" : "系統管理密碼已設定。\n", stderr);
    return 0;
}
// "--set KEY=VALUE" and "--keep-earlier-settings": the machine's settings, as root in a packaged
// installation.
int settingsCommand(const QString& chosen, const QString& value)
{
    static SystemClock clock;
    initAppState(defaultProgramFolder(), &clock, nullptr);
    if (chosen == QLatin1String("keep-earlier-settings")) {
        DataModule::create(); // the template names the identity column
        for (const QString& key : KeepEarlierDefaults())
            std::fprintf(stderr, "%s：保留原本的值\n", key.toUtf8().constData());
        return 0;
    }
    const qsizetype eq = value.indexOf(QLatin1Char('='));
    const QString key = value.left(eq).trimmed();
    if (eq <= 0 || key.isEmpty()) {
        std::fputs("--set 須為 鍵=值\n", stderr);
        return 2;
    }
    if (!WriteIni(QStringLiteral("Base"), key, value.mid(eq + 1).trimmed())) {
        std::fprintf(stderr, "設定檔無法寫入：%s%s\n", MachineSettingsPath().toLocal8Bit().constData(),
                     appState().packaged() && !sys::IsRoot() ? "（請以 sudo 執行）" : "");
        return 1;
    }
    return 0;
}

const QList<ProgramOption>& programOptions()
{
    static const QList<ProgramOption> options{
        {QStringLiteral("verify-evidence"), QStringLiteral("FILE.zip"),
         QStringLiteral("Check an evidence package against its manifest, offline; exit status 0 only when "
                        "nothing is missing, added or changed and a trusted venue key (--venue-key) signed "
                        "it, 1 when it does not hold, 3 when it holds but is unsigned or signed by another "
                        "key.")},
        {QStringLiteral("venue-key"), QStringLiteral("KEY"),
         QStringLiteral("With --verify-evidence: the venue's public key the package must be signed by, or a "
                        "file of trusted venue keys, one a line (exit status 0 only for a package signed "
                        "by one of them, 3 for an unsigned one or another key).")},
        {QStringLiteral("set-admin-password"), QString(),
         QStringLiteral("Set the administration password (asked twice on the terminal) in the settings file "
                        "of the program folder; an empty one removes it.")},
        {QStringLiteral("new-venue-key"), QStringLiteral("FILE"),
         QStringLiteral(
             "Make the venue's signing key pair: the secret key into the new file FILE (set "
             "VenueSecretKeyFile to it in deployment.ini), the public key printed for the venue to "
             "publish. Every evidence manifest is then signed.")},
        {QStringLiteral("set"), QStringLiteral("KEY=VALUE"),
         QStringLiteral("Set one setting of section [Base] in the machine's settings (in a packaged "
                        "installation only root may: sudo Presvo --set NetDBHost=db1).")},
        {QStringLiteral("keep-earlier-settings"), QString(),
         QStringLiteral("Write, into the settings of an earlier version, the values it had in force for the "
                        "settings whose default this version changed (the package's script runs it).")},
        {QStringLiteral("kiosk"), QString(),
         QStringLiteral("The station of the kiosk session: locked (簽到專用模式) whatever the settings say, "
                        "full screen; its 結束 asks the administration password and ends the session.")},
        {QStringLiteral("board"), QString(),
         QStringLiteral(
             "Show the attendance board full-screen (read only), for a second monitor or a machine "
             "that only watches: the classes of the day, live with every station's records.")},
        {QStringLiteral("server-setup"), QString(),
         QStringLiteral("Server mode: make the database's roles (owner, presvo_station, presvo_admin), its "
                        "functions and audit trigger, as the login of the settings file (a superuser, or "
                        "the database's owner with CREATEROLE); the administrator's password is asked "
                        "twice. Then add each station with --add-station.")},
        {QStringLiteral("add-station"), QStringLiteral("NN"),
         QStringLiteral("Server mode: make (or renew) the own login of station NN as the login of the "
                        "settings file, and print its NetDBUser and ServerLoginPassword lines.")},
        {QStringLiteral("remove-station"), QStringLiteral("NN"),
         QStringLiteral("Server mode: revoke the login of station NN; the other stations go on.")}};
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
        return ServerSetup();
    }
    if (c.chosen == QLatin1String("add-station") || c.chosen == QLatin1String("remove-station")) {
        QCoreApplication core(argc, argv);
        return StationLoginCommand(c.chosen == QLatin1String("add-station"), c.value);
    }
    if (c.chosen == QLatin1String("verify-evidence"))
        return verifyEvidence(c.value, c.given.value(QStringLiteral("venue-key")));
    if (c.chosen == QLatin1String("venue-key")) {
        std::fputs("--venue-key 須與 --verify-evidence FILE.zip 一起使用\n", stderr);
        return 2;
    }
    if (c.chosen == QLatin1String("board")) return -2;
    if (c.chosen == QLatin1String("kiosk")) return -3;
    if (c.chosen == QLatin1String("set") || c.chosen == QLatin1String("keep-earlier-settings")) {
        QCoreApplication core(argc, argv);
        return settingsCommand(c.chosen, c.value);
    }
    if (c.chosen == QLatin1String("new-venue-key")) {
        QString publicKey;
        const QString error = WriteSigningKeyPair(c.value, &publicKey);
        if (!error.isEmpty()) {
            std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
            return 1;
        }
        std::printf("VenuePublicKey=%s\n", publicKey.toLatin1().constData());
        std::fprintf(stderr, "請在 deployment.ini 設定 VenueSecretKeyFile=%s，並公布公開金鑰。\n",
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
    database::FollowOtherDesks(); // the board reads the other desks' records as they come
    BoardWindow board;
    board.showFullScreen();
    return QApplication::exec();
}

// With the right to set the clock, nothing of the environment chooses settings or plug-ins, and
// an option that would is refused (false).
bool secureStart(int argc, char* argv[])
{
    DropUnsafeEnvironment(SecureExecution());
    if (!SecureExecution()) return true;
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (const QString refused = OptionRefusedUnderSecureExecution(arguments, programOptions());
        !refused.isEmpty()) {
        std::fprintf(stderr, "%s: refused while the program holds extra rights\n",
                     refused.toLocal8Bit().constData());
        return false;
    }
    return true;
}

// What runs before the station's window: an interrupted update completed or rolled back, the
// version stamped, the template, the settings of an earlier version and the password kept.
void prepareStation(QtDialogs& dialogs)
{
    if (InstallLock lock(appState().ProgramFolder);
        InstallationInterrupted(appState().ProgramFolder) && lock.acquire(30000))
        if (const Recovery r = RecoverInstallation(appState().ProgramFolder); !r.error.isEmpty())
            dialogs.error(r.error);
    const QString versionError = DataModule::stampProgramVersion(QApplication::applicationFilePath());
    if (!versionError.isEmpty()) dialogs.error(versionError);
    const QString sampleError = DataModule::create();
    if (!sampleError.isEmpty()) dialogs.error(sampleError);
    KeepEarlierDefaults(); // a station of an earlier version keeps what it had in force
    if (const QString e = KeepAdminPassword(); !e.isEmpty()) dialogs.error(e);
}
} // namespace

int main(int argc, char* argv[])
{
    if (!secureStart(argc, argv)) return 2;
    const int done = commandLine(argc, argv);
    if (done >= 0) return done;
    const bool boardOnly = done == -2;
    const bool kiosk = done == -3;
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
    appState().KioskSession = kiosk;
    static DesktopBrowser browser;
    appState().browser = &browser;
    static PrintPreview preview;
    appState().preview = &preview;
    // An update that a power cut interrupted is completed or rolled back before anything runs.
    prepareStation(dialogs);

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
