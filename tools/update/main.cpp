// update: the updater program. It compares the installed station with the version the update
// service publishes, downloads and checks the package and hands over to the install copier; in
// system-manager mode it builds the package and the version file to publish.
#include "admin/UpdateRules.h"
#include "admin/UpdaterWindow.h"
#include "common/AppState.h"
#include "common/Clock.h"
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
    const QString error = WritePublisherKeyPair(QString::fromLocal8Bit(file), &publicKey);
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
} // namespace

int main(int argc, char* argv[])
{
    if (argc >= 2 && std::strcmp(argv[1], "--new-publisher-key") == 0) {
        if (argc != 3) {
            std::fputs("Usage: update --new-publisher-key FILE\n", stderr);
            return 2;
        }
        return newPublisherKey(argv[2]);
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("update"));
    QApplication::setApplicationDisplayName(QStringLiteral("版本偵測 下載  更新程式"));
    InstallFontSubstitutions();
    InstallScreenBehaviour();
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
