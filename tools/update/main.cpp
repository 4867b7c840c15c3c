// update: the updater program. It compares the installed station with the version the update
// service publishes, downloads and checks the package and hands over to the install copier; in
// system-manager mode it builds the package and the version file to publish.
#include "admin/UpdateRules.h"
#include "admin/UpdaterWindow.h"
#include "common/AppState.h"
#include "common/Clock.h"
#include "common/CommandLine.h"
#include "common/QtDialogs.h"
#include "common/ScreenHelpers.h"
#include "platform/Fonts.h"

#include <QApplication>
#include <cstdio>
#include <cstring>

namespace
{
// "--new-publisher-key FILE": the publisher's key pair for signing packages, made once on the
// system manager's machine.
int newPublisherKey(const char* file)
{
    QString publicKey;
    const QString error = WriteSigningKeyPair(QString::fromLocal8Bit(file), &publicKey);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
        return 1;
    }
    std::fprintf(stdout,
                 "The secret key is in %s: keep it on the system manager's machine only and name it as\n"
                 "PublisherSecretKeyFile in its deployment.ini. Every station's deployment.ini gets, in\n"
                 "section [Deployment]:\nPublisherKey=%s\n",
                 file, publicKey.toLatin1().constData());
    return 0;
}
const QList<ProgramOption>& programOptions()
{
    static const QList<ProgramOption> options{
        {QStringLiteral("new-publisher-key"), QStringLiteral("FILE"),
         QStringLiteral("Make the publisher's key pair for signing update packages: the secret key into FILE, "
                        "the public key printed for every station's deployment.ini.")}};
    return options;
}

// --help, --version, the program's own option and a refused command line; -1 when the updater
// is to start.
int commandLine(int argc, char* argv[])
{
    const CommandLineAnswer c = AnswerCommandLine(
        argc, argv,
        {QStringLiteral("update"),
         QStringLiteral("The updater: compares the installed station with the published version, downloads and "
                        "checks the package and hands over to the install copier; in system-manager mode it "
                        "builds the package and the version file to publish."),
         QStringLiteral("Three start arguments: EDITION (the edition's text), BASENAME (the station's program "
                        "name, Presvo) and BASEURL (the update service's address). Without them (as from the "
                        "desktop menu) the updater asks the address the station's update screen uses.")},
        programOptions());
    if (c.done >= 0) return c.done;
    if (c.chosen == QLatin1String("new-publisher-key")) return newPublisherKey(c.value.toLocal8Bit().constData());
    return -1;
}
} // namespace

int main(int argc, char* argv[])
{
    if (const int done = commandLine(argc, argv); done >= 0) return done;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("update"));
    QApplication::setApplicationDisplayName(QStringLiteral("版本偵測 下載  更新程式"));
    InstallFontSubstitutions();
    InstallScreenBehaviour();
    InstallChineseTranslations();
    const Updater::Start start = Updater::fromArguments(QApplication::arguments().mid(1));
    static SystemClock clock;
    static QtDialogs dialogs;
    initAppState(defaultProgramFolder(), &clock, &dialogs);
    appState().SystemName = start.baseName;
    appState().SettingsFileName = start.baseName + QStringLiteral(".ini");
    UpdaterWindow window(start, appState().ProgramFolder);
    window.show();
    return QApplication::exec();
}
