// The small files the programs read, cut at form feeds: the program folder's settings-folder
// marker, the install copier's journal, a secret key file and a packaged installation's
// administration password. Whatever they hold: the settings folder is an absolute folder, the
// recovery touches nothing outside the program folder, a key is whole or none, and the password
// is believed only as a hash.
#include "FuzzSupport.h"
#include "admin/Installation.h"
#include "common/AppState.h"
#include "common/Clock.h"
#include "common/IniFile.h"
#include "common/Signing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace
{
void put(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QList<QByteArray> parts = Bytes(data, size).split('\f');
    const auto part = [&parts](int i) { return parts.value(i); };
    QTemporaryDir dir;
    const QString program = dir.path() + QStringLiteral("/program/");
    QDir().mkpath(program);
    put(dir.path() + QStringLiteral("/outside"), "kept");
    put(program + QStringLiteral("settings-folder"), part(0));
    const QString settings = SettingsFolderOf(program);
    Require(settings.endsWith(QLatin1Char('/')) && QDir::isAbsolutePath(settings), "an absolute settings folder");

    put(InstallJournal(program), part(1));
    put(program + PendingName(QStringLiteral("Presvo")), "new");
    RecoverInstallation(program);
    QFile outside(dir.path() + QStringLiteral("/outside"));
    Require(outside.open(QIODevice::ReadOnly) && outside.readAll() == "kept", "nothing outside is touched");

    put(program + QStringLiteral("key"), part(2));
    const QByteArray key = ReadSecretKeyFile(program + QStringLiteral("key"));
    Require(key.isEmpty() || key.size() == 64, "a secret key whole or none");

    const QString etc = dir.path() + QStringLiteral("/etc/");
    QDir().mkpath(etc);
    put(program + QStringLiteral("settings-folder"), etc.toUtf8());
    static SystemClock clock;
    initAppState(program, &clock, nullptr);
    appState().MachineSettingsOwner = static_cast<unsigned>(QFileInfo(etc).ownerId());
    put(etc + QStringLiteral("admin-password"), part(3));
    const QString stored = StoredAdminPasswordHash();
    Require(stored.isEmpty() || stored == kRefusedPasswordHash || stored.startsWith(QLatin1String("$argon2")),
            "the password only as a hash");
    AdminPasswordMatches(QStringLiteral("desk"), stored);
    return 0;
}
