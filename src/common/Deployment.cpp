#include "Deployment.h"
#include "AppState.h"
#include "IniFile.h"

#include <QFile>

Deployment Deployment::load(const QString& programFolder)
{
    const QString folder = SettingsFolderOf(programFolder);
    const QString path = folder + fileName();
    // The file holds the database password: readable by the program's user only (in a packaged
    // installation by the package's group, as the package made it).
    const bool packaged = IsPackagedProgramFolder(programFolder);
    const QFileDevice::Permissions others =
        (packaged ? QFileDevice::Permissions()
                  : QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup) |
        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    if (QFile::exists(path) && (QFile::permissions(path) & others))
        QFile::setPermissions(path, QFile::permissions(path) & ~others);
    const IniFile ini(path);
    const QString s = QStringLiteral("Deployment");
    Deployment d;
    // Existing database files were made with this password; a deployment may set its own.
    d.databasePassword = ini.read(s, QStringLiteral("DatabasePassword"), QString(),
                                  QStringLiteral("松風竹影梅香蘭韻菊霜柳絮桃紅李白杏"));
    // Server mode: the password of this station's own login (Presvo --add-station prints it).
    d.serverLoginPassword = ini.read(s, QStringLiteral("ServerLoginPassword"), QString(), d.databasePassword);
    d.systemManagerCode =
        ini.read(s, QStringLiteral("SystemManagerCode"), QString(), QStringLiteral("雪嶺松濤暮鼓"));
    d.timeServer =
        ini.read(s, QStringLiteral("TimeServer"), QString(), QStringLiteral("time.stdtime.gov.tw"));
    d.serviceUrl = ini.read(s, QStringLiteral("ServiceUrl"), QString(),
                            QStringLiteral("https://elearn.example.gov.tw/cco"));
    d.updateUrl = ini.read(s, QStringLiteral("UpdateUrl"), QString(),
                           QStringLiteral("https://update.example.gov.tw/esign"));
    d.publisherKey = ini.read(s, QStringLiteral("PublisherKey"), QString(), QString());
    d.publisherSecretKeyFile = ini.read(s, QStringLiteral("PublisherSecretKeyFile"), QString(), QString());
    d.packagePassword = ini.read(s, QStringLiteral("PackagePassword"), QString(), QStringLiteral("Kolvreta"));
    d.serviceCaFile = ini.read(s, QStringLiteral("ServiceCaFile"), QString(), QString());
    d.venueSecretKeyFile = ini.read(s, QStringLiteral("VenueSecretKeyFile"), QString(), QString());
    return d;
}
