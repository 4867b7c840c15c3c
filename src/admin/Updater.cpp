/*
 * Carries an update through without touching a widget: stages report by signal, and the network
 * steps continue in callbacks. activate() sets the work folder and starts checkVersion(), which
 * compares the published version with installed_ and switches the update on or off. update() asks
 * for the package's size, downloads it and goes on to install(), which has the package checked,
 * tells the running station to close and starts the copier. A failed download or a refused package
 * switches the update on again. buildPackage() is a separate path that makes a package instead of
 * installing one.
 */
#include "Updater.h"
#include "common/AppState.h"

#include "admin/UpdatePackage.h"
#include "admin/UpdateRules.h"
#include "common/Deployment.h"
#include "common/Files.h"
#include "common/IniFile.h"
#include "common/InstanceGuard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace
{
// An empty path stays empty, so a missing setting is not mistaken for the folder. "ca.pem" under
// "/opt/app/" becomes "/opt/app/ca.pem"; the folder has to bring its closing separator.
QString relativeTo(const QString& folder, const QString& path)
{
    return path.isEmpty() || QFileInfo(path).isAbsolute() ? path : folder + path;
}
} // namespace

Updater::Start Updater::fromArguments(const QStringList& arguments)
{
    Start s;
    // A command line with two arguments, say, is dropped whole and not half used. baseUrl is then
    // empty, which makes the constructor look the address up.
    if (arguments.size() != 3) return s;
    s.edition = arguments[0].trimmed();
    s.baseName = arguments[1].trimmed();
    s.baseUrl = arguments[2].trimmed();
    return s;
}

Updater::Updater(const Start& start, const QString& programFolder, QObject* parent)
    : QObject(parent), start_(start), programFolder_(programFolder)
{
    const Deployment d = Deployment::load(programFolder_);
    // settingsFile() is put together from start_ and programFolder_, which the initialiser list
    // has already set.
    const IniFile ini(settingsFile());
    const QString base = QStringLiteral("Base");
    // System-manager mode needs the access code of the deployment and the switch.
    if (ini.read(base, QStringLiteral("SystemManager"), QString(), QStringLiteral("xxxxxx")) ==
        d.systemManagerCode)
        systemManager_ = ini.read(base, QStringLiteral("SystemManagerOn"), QString(),
                                  QStringLiteral("False")) == QLatin1String("True");
    // The deployment's password serves as the default when the settings file has none of its own.
    password_ = ini.read(base, QStringLiteral("PackagePassword"), QString(), d.packagePassword);
    publisherKey_ = d.publisherKey;
    // Started without its arguments (from the desktop menu): the address the station's update
    // screen uses.
    if (start_.baseUrl.isEmpty()) start_.baseUrl = UpdateServiceAddress(settingsFile(), d.updateUrl);
    secretKeyFile_ = relativeTo(programFolder_, d.publisherSecretKeyFile);
    try {
        // An unreadable version does not stop the updater: installed_ stays empty, which
        // checkVersion() takes as a reason to offer the update, and the text is kept for the
        // window to show.
        installed_ = FileVersionText(programFolder_ + start_.baseName);
    } catch (const VersionError& e) {
        versionError_ = e.text();
    }
    client_ =
        new UpdateClient(UpdateClient::Style::Updater, relativeTo(programFolder_, d.serviceCaFile), this);
}

QString Updater::localPackage() const
{
    return downloadFolder() + QLatin1Char('/') + UpdatePackageName(start_.baseName);
}

// Emits even when the value is unchanged, so a listener can follow the signal alone.
void Updater::setUpdateEnabled(bool enabled)
{
    updateEnabled_ = enabled;
    emit updateEnabledChanged(enabled);
}

void Updater::activate()
{
    setUpdateEnabled(false);
    // Has to come before update() and buildPackage(). With work_ empty, downloadFolder() would be
    // "/DownLoad" at the root, and install() removes that folder with all it holds.
    work_ = UpdateWorkFolder(settingsFile());
    // A packaged installation is root's: the package manager updates it, never this program.
    if (IsPackagedProgramFolder(programFolder_)) {
        const QString status = PackagedUpdateStatus(AskAptVersions(QStringLiteral("presvo")));
        emit statusChanged(status);
        emit notice(status, false);
        return;
    }
    if (!systemManager_) checkVersion();
}

void Updater::checkVersion()
{
    const QUrl url(start_.baseUrl + VersionFileName(start_.baseName));
    client_->getText(url, [this](const UpdateClient::Answer& a) {
        const QString remote = QString::fromUtf8(a.body);
        // An empty version file ends the check quietly: the update is off and no error box
        // appears.
        if (a.ok && remote.isEmpty()) return setUpdateEnabled(false);
        const QString remoteOrder = VersionOrderText(remote);
        if (!a.ok || remoteOrder.isEmpty()) {
            setUpdateEnabled(false);
            // The status line names the transfer's own reason (a refused redirect to http, say).
            if (!a.ok && !a.errorText.isEmpty())
                emit statusChanged(a.errorText.section(QLatin1Char('\n'), 0, 0));
            emit errorBox(QStringLiteral("無法連結至版本檢測網站,請稍後再試"));
            emit notice(QStringLiteral("無法偵測版本序號"), false);
            return;
        }
        const QString shown = remote.trimmed();
        // Kept for install(), which hands it to the package check.
        published_ = shown;
        // A main program whose version cannot be read is repaired by the update.
        if (installed_.isEmpty() || IsNewerVersion(remote, installed_)) {
            setUpdateEnabled(true);
            emit statusChanged(QStringLiteral("發現新版本 %1 (使用中版本 %2)").arg(shown, installed_));
            emit notice(QStringLiteral("您的程式版本不是新版本，請點選更新下載，更新程式"), true);
        } else {
            setUpdateEnabled(false);
            emit statusChanged(QStringLiteral("使用中版本 %1 已是最新版本").arg(installed_));
            emit notice(QStringLiteral("您的程式版本為最新版本"), false);
        }
    });
}

void Updater::update()
{
    // Off during the transfer, so a second press cannot start another. cancel(), downloadFailed()
    // and a refused package switch it on again.
    setUpdateEnabled(false);
    ForceFolder(downloadFolder());
    // Clears a package left by an earlier run, so that a failed transfer does not leave an old
    // file under this name.
    QFile::remove(localPackage());
    total_ = 0;
    emit progressCaptionChanged(QStringLiteral("下載中..."));
    emit progressChanged(0);
    emit downloadingChanged(true);
    downloadTime_.start();
    const QUrl url(start_.baseUrl + UpdatePackageName(start_.baseName));
    // The size is asked for before the package itself. url is captured by value, because update()
    // may have returned by the time the answer arrives.
    client_->head(url, [this, url](const UpdateClient::Answer& head) {
        if (!head.ok) return downloadFailed(head);
        // An answer without a length still downloads: the bytes received are shown instead.
        total_ = head.contentLength;
        const auto progress = [this](qint64 received, qint64) {
            // With total_ at 2,000,000 and 500,000 bytes received, the bar goes to 25. Without a
            // size it stays at 0 and the caption alone shows progress.
            if (total_ > 0) emit progressChanged(int(qMin<qint64>(100, received * 100 / total_)));
            emit progressCaptionChanged(DownloadProgressText(received, total_, downloadTime_.elapsed()));
        };
        client_->download(url, localPackage(), progress, [this](const UpdateClient::Answer& got) {
            if (!got.ok) return downloadFailed(got);
            emit downloadingChanged(false);
            install();
        });
    });
}

void Updater::cancel()
{
    // A press while no transfer runs changes nothing; going on would switch the update on and
    // report a cancellation that never took place.
    if (!client_->busy()) return;
    client_->abort(); // the package file is left as it was: none
    emit downloadingChanged(false);
    emit progressChanged(0);
    emit progressCaptionChanged(QStringLiteral("下載已取消"));
    setUpdateEnabled(true);
}

// Serves the size request and the download alike. Status 0, like any status without a fixed text
// below, shows the client's own error text.
void Updater::downloadFailed(const UpdateClient::Answer& a)
{
    emit downloadingChanged(false);
    // Whatever failed, the button can be pressed again (the service may answer the next time).
    if (a.status == 0) {
        emit message(a.errorText);
        setUpdateEnabled(true);
        return;
    }
    if (a.status == 404)
        emit message(QStringLiteral("找不到更新檔案"));
    else if (a.status == 500)
        emit message(QStringLiteral("您無權限下載檔案"));
    else
        emit message(a.errorText);
    setUpdateEnabled(true);
}

void Updater::install()
{
    emit statusChanged(QStringLiteral("資料解壓作業"));
    PackageCheck check;
    check.publisherKey = publisherKey_;
    check.installedVersion = installed_;
    check.publishedVersion = published_;
    check.baseName = start_.baseName;
    const QString refused =
        PrepareInstallation(localPackage(), unpackFolder(), programFolder_, password_, check);
    // The unpack folder lies beside this one, not inside it, so the download can go whether the
    // package was accepted or refused.
    QDir(downloadFolder()).removeRecursively();
    if (!refused.isEmpty()) {
        emit message(refused);
        setUpdateEnabled(true);
        return;
    }
    emit statusChanged(QStringLiteral("系統程式複製作業"));
    // The station ends only now that the package is known good: a failed download or a refused
    // package leaves it running. The copier waits until it has ended.
    InstanceGuard::tellRunning("close");
    const QString copier = programFolder_ + QStringLiteral("Hastrel");
    if (!QProcess::startDetached(copier, {}, programFolder_)) {
        emit message(QStringLiteral("無法啟動安裝程式：") + copier);
        return;
    }
    // Sent only once the copier has started; the window closes on it.
    emit copierStarted();
}

void Updater::buildPackage()
{
    // Unlike the update screen, which builds into an "upload" subfolder, this build goes straight
    // into the work folder and takes password_ along.
    PackageBuild b = PackageBuildInto(work_, start_.baseName);
    b.programFolder = programFolder_;
    // The version read from the main program's file; empty when it could not be read.
    b.version = installed_;
    b.secretKeyFile = secretKeyFile_;
    b.password = password_;
    emit statusChanged(QStringLiteral("資料壓縮中..."));
    const BuildResult r = BuildUpdatePackage(b);
    emit statusChanged(QString());
    if (!r.refusal.isEmpty())
        emit message(r.refusal);
    else if (r.code != 0)
        emit message(QStringLiteral("壓縮資料失敗！ Return Code %1").arg(r.code));
    else
        emit message(QStringLiteral("資料壓縮成功！檔案名稱:") + QDir::toNativeSeparators(b.packagePath));
}
