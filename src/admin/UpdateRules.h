#pragma once
#include "common/Signing.h"
// What the update screen, the updater and the install copier share: the order of version texts,
// the publisher's keys and signatures, and the names of packages.
#include <QList>
#include <QPair>
#include <QString>

// Twelve digits, three per part ("1.0.12.7" gives "001000012007"); the fourth part is trimmed of
// blanks and line breaks first. Empty for a text that is not four whole numbers of 0 to 999.
QString VersionOrderText(const QString& version);
// The remote version is newer than the installed one; never for a text that is not a version.
bool IsNewerVersion(const QString& remote, const QString& installed);

// The name a package entry is installed under on this platform: "Presvo.exe" and "Hastrel.exe"
// (in any case) are the programs "Presvo" and "Hastrel"; other names stay.
QString InstalledName(const QString& entryName);

// A download's caption: the bytes received (of how many, when the answer said), the rate since it
// began and, with a length, the time left ("下載中... 1.5 MB / 3.0 MB，每秒 2.0 KB，約剩 12 分 48 秒").
// No rate is given before a second has passed.
QString DownloadProgressText(qint64 received, qint64 total, qint64 elapsedMs);

// The names of base name B ("Presvo"): the package B "Update.zip" and the version file B "Ver.txt".
QString UpdatePackageName(const QString& baseName);
QString VersionFileName(const QString& baseName);
// The folder of the working database, where downloads and the unpack folder live: the setting
// DataBaseLocationPath of the settings file, the station's own default when the key is missing.
QString UpdateWorkFolder(const QString& settingsFile);
// The update service's address with a closing "/", as the update screen uses it: the setting
// 版更網址 of the settings file, else the deployment's UpdateUrl.
QString UpdateServiceAddress(const QString& settingsFile, const QString& deploymentUrl);

// What the update screens say in a packaged installation, which only the package manager updates.
QString PackagedUpdateText();
// The versions apt knows of the package ("apt-cache policy presvo": Installed and Candidate).
struct AptVersions {
    QString installed, candidate;
};
AptVersions ParseAptPolicy(const QString& text);
// A packaged installation's update line: a newer version the repository offers, or the newest in
// use, followed by how it is updated. `apt` is apt's answer (empty when apt could not be asked).
QString PackagedUpdateStatus(const AptVersions& apt);
// Asks apt (apt-cache policy) on this machine; empty versions when apt is not there.
AptVersions AskAptVersions(const QString& package);
