/*
 * Turns version numbers, download counts, settings and apt output into the decisions and texts the
 * update steps need. Versions are compared through a fixed-width key, which the package check and
 * build use as well, with an empty key standing for an unusable version. For an installation
 * managed by apt, the tool's output is parsed into two versions, which then select the user's
 * message. The functions share no state, so they need no order of calls.
 */
#include "UpdateRules.h"

#include "common/Files.h"
#include "common/IniFile.h"
#include "data/DataModule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

QString VersionOrderText(const QString& version)
{
    QStringList parts = version.split(QLatin1Char('.'));
    if (parts.size() != 4) return {};
    // Only the last part is trimmed, so a line end after the version is accepted.
    parts[3] = parts[3].trimmed();
    QString out;
    for (const QString& p : parts) {
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,3}$"));
        if (!digits.match(p).hasMatch()) return {};
        out += QStringLiteral("%1").arg(p.toInt(), 3, 10, QLatin1Char('0'));
    }
    return out;
}

bool IsNewerVersion(const QString& remote, const QString& installed)
{
    const QString r = VersionOrderText(remote);
    const QString i = VersionOrderText(installed);
    // An unreadable version on either side means not newer; without these tests, any valid remote
    // key would sort above an empty installed one.
    return !r.isEmpty() && !i.isEmpty() && r > i;
}

namespace
{
QString bytesText(qint64 n)
{
    if (n < 1024) return QString::number(n) + QStringLiteral(" B");
    if (n < 1024 * 1024) return QString::number(double(n) / 1024, 'f', 1) + QStringLiteral(" KB");
    return QString::number(double(n) / (1024 * 1024), 'f', 1) + QStringLiteral(" MB");
}

QString durationText(qint64 seconds)
{
    if (seconds >= 3600) return QStringLiteral("%1 時 %2 分").arg(seconds / 3600).arg(seconds % 3600 / 60);
    if (seconds >= 60) return QStringLiteral("%1 分 %2 秒").arg(seconds / 60).arg(seconds % 60);
    return QStringLiteral("%1 秒").arg(seconds);
}
} // namespace

QString DownloadProgressText(qint64 received, qint64 total, qint64 elapsedMs)
{
    QString text = QStringLiteral("下載中... ") + bytesText(received);
    if (total > 0) text += QStringLiteral(" / ") + bytesText(total);
    // Below one second no rate is given, which also keeps zero out of the division.
    if (elapsedMs < 1000) return text;
    const double perSecond = double(received) * 1000 / double(elapsedMs);
    text += QStringLiteral("，每秒 ") + bytesText(qint64(perSecond));
    // With 3 of 10 MB after 2000 ms, the rate is 1.5 MB and the remaining 7 MB take 4.67 s,
    // rounded to 5.
    if (total > received && perSecond >= 1)
        text += QStringLiteral("，約剩 ") + durationText(qint64((total - received) / perSecond + 0.5));
    return text;
}

// Matching ignores case, but the result has one fixed spelling, so callers can compare it exactly;
// other names pass through unchanged.
QString InstalledName(const QString& entryName)
{
    const QString lower = entryName.toLower();
    if (lower == QLatin1String("presvo.exe") || lower == QLatin1String("presvo"))
        return QStringLiteral("Presvo");
    if (lower == QLatin1String("hastrel.exe") || lower == QLatin1String("hastrel"))
        return QStringLiteral("Hastrel");
    return entryName;
}

QString UpdatePackageName(const QString& baseName)
{
    return baseName + QStringLiteral("Update.zip");
}

QString VersionFileName(const QString& baseName)
{
    return baseName + QStringLiteral("Ver.txt");
}

QString UpdateWorkFolder(const QString& settingsFile)
{
    return IniFile(settingsFile)
        .read(QStringLiteral("Base"), QStringLiteral("DataBaseLocationPath"), QString(),
              DataModule::defaultDataFolder());
}

QString UpdateServiceAddress(const QString& settingsFile, const QString& deploymentUrl)
{
    return IniFile(settingsFile)
               .read(QStringLiteral("Base"), QStringLiteral("版更網址"), QString(), deploymentUrl) +
           QLatin1Char('/');
}

QString PackagedUpdateText()
{
    return QStringLiteral(
        "本機程式由套件管理員安裝，請系統管理員以套件管理員更新（sudo apt update && sudo apt upgrade）");
}

AptVersions ParseAptPolicy(const QString& text)
{
    AptVersions v;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        const auto value = [&line] {
            // Cuts at the first colon only, so a version with an epoch such as "1:2.3" stays
            // whole.
            const QString t = line.section(QLatin1Char(':'), 1).trimmed();
            return t == QLatin1String("(none)") ? QString() : t;
        };
        if (line.startsWith(QLatin1String("Installed:")) && v.installed.isEmpty()) v.installed = value();
        if (line.startsWith(QLatin1String("Candidate:")) && v.candidate.isEmpty()) v.candidate = value();
    }
    return v;
}

QString PackagedUpdateStatus(const AptVersions& apt)
{
    if (!apt.candidate.isEmpty() && !apt.installed.isEmpty() && apt.candidate != apt.installed)
        return QStringLiteral("套件庫有新版本 %1（使用中版本 %2）。").arg(apt.candidate, apt.installed) +
               PackagedUpdateText();
    if (!apt.installed.isEmpty() && apt.candidate == apt.installed)
        return QStringLiteral("使用中版本 %1 已是套件庫的最新版本。").arg(apt.installed) +
               PackagedUpdateText();
    return PackagedUpdateText();
}

AptVersions AskAptVersions(const QString& package)
{
    QProcess apt;
    apt.start(QStringLiteral("apt-cache"), {QStringLiteral("policy"), package});
    // Blocks for up to ten seconds; a failed start, timeout or crash yields empty versions, for
    // which PackagedUpdateStatus gives just the general instruction.
    if (!apt.waitForFinished(10000) || apt.exitStatus() != QProcess::NormalExit) return {};
    return ParseAptPolicy(QString::fromLocal8Bit(apt.readAllStandardOutput()));
}
