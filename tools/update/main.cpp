// update: the updater program. It compares the installed station with the version the update
// service publishes, downloads and checks the package and hands over to the install copier; in
// system-manager mode it builds the package and the version file to publish.
#include "admin/UpdaterWindow.h"
#include "common/AppState.h"
#include "common/Clock.h"
#include "common/QtDialogs.h"
#include "platform/Fonts.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("update"));
    QApplication::setApplicationDisplayName(QStringLiteral("版本偵測 下載  更新程式"));
    InstallFontSubstitutions();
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
