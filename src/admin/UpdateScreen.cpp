/*
 * Asks the update service for a newer version, downloads its package, has it checked and unpacked,
 * and starts the copier that finishes the work. activate() has to run first, because it sets the
 * work and program folders from which the other steps build their paths. Its version check leaves
 * the result in published_ and shows the download button; download() then leads to install(),
 * which hands published_ to the package check. In system-manager mode no check is made and
 * buildPackage() is offered instead. The transfers share one client, whose answers arrive in
 * callbacks on this object.
 */
#include "UpdateScreen.h"

#include "admin/UpdateClient.h"
#include "admin/UpdatePackage.h"
#include "admin/UpdateRules.h"
#include "common/AppState.h"
#include "common/Deployment.h"
#include "common/Dialogs.h"
#include "common/Files.h"
#include "common/FormWidgets.h"
#include "common/ScreenHelpers.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QVBoxLayout>

namespace
{
// An empty path stays empty, so a setting left out does not turn into the folder itself, and an
// absolute path is kept. The texts are joined without a separator, so ProgramFolder has to end
// with one.
QString inProgramFolder(const QString& path)
{
    return path.isEmpty() || QFileInfo(path).isAbsolute() ? path : appState().ProgramFolder + path;
}
} // namespace

UpdateScreen::UpdateScreen(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmUpdate"));
    setModal(true);
    status_ = new QLabel(QStringLiteral("訊息"), this);
    status_->setObjectName(QStringLiteral("statusLine"));
    status_->setAccessibleName(QStringLiteral("訊息"));
    status_->setAlignment(Qt::AlignCenter);
    status_->setMinimumHeight(48);
    status_->setStyleSheet(QStringLiteral("QLabel { color: yellow; background: navy; font-size: 16pt; }"));
    downloadButton_ = NamedButton(QStringLiteral("下載更新"), "downloadButton", this);
    cancelButton_ = NamedButton(QStringLiteral("取消下載"), "cancelButton", this);
    cancelButton_->setVisible(false);
    buildButton_ = NamedButton(QStringLiteral("系統管理程式壓縮"), "buildButton", this);
    auto* closeButton = NamedButton(QStringLiteral("結束"), "closeButton", this);
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("progressBar"));
    bar_->setAccessibleName(QStringLiteral("下載進度"));
    bar_->setRange(0, 100);
    bar_->setValue(0);
    bar_->setStyleSheet(QStringLiteral("QProgressBar { background: yellow; color: navy; text-align: center; }"
                                       " QProgressBar::chunk { background: navy; }"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(downloadButton_);
    buttons->addWidget(cancelButton_);
    buttons->addWidget(buildButton_);
    buttons->addStretch();
    buttons->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(status_);
    layout->addLayout(buttons);
    layout->addWidget(bar_);
    connect(downloadButton_, &QPushButton::clicked, this, &UpdateScreen::download);
    connect(buildButton_, &QPushButton::clicked, this, &UpdateScreen::buildPackage);
    connect(cancelButton_, &QPushButton::clicked, this, &UpdateScreen::cancelDownload);
    connect(closeButton, &QPushButton::clicked, this, &UpdateScreen::reject);

    const Deployment d = Deployment::load(appState().ProgramFolder);
    publisherKey_ = d.publisherKey;
    secretKeyFile_ = inProgramFolder(d.publisherSecretKeyFile);
    // The client takes the CA file at construction, so the deployment has to be loaded before it.
    client_ = new UpdateClient(UpdateClient::Style::Screen, inProgramFolder(d.serviceCaFile), this);
    baseUrl_ = UpdateServiceAddress(appState().settingsPath(), d.updateUrl);
}

// Depends on work_, which is empty until activate() has run; the path would then start at the root
// folder.
QString UpdateScreen::packagePath() const
{
    return work_ + QLatin1Char('/') + UpdatePackageName(appState().SystemName);
}

QString UpdateScreen::unpackFolder() const
{
    return work_ + QStringLiteral("/UnZip");
}

void UpdateScreen::activate()
{
    RestoreWindowGeometry(this, 300, 300, 604, 195);
    programFolder_ = appState().ProgramFolder;
    work_ = UpdateWorkFolder(appState().settingsPath());
    // Hidden until a check finds a newer version, so a later activation does not offer the result
    // of an earlier one.
    downloadButton_->setVisible(false);
    buildButton_->setVisible(appState().SystemManagerMode);
    setWindowTitle(QStringLiteral(" 版本更新作業      使用中版本::") + appState().ProgramVersion);
    // Returns only after both folders are set, because buildPackage() needs them in this mode too.
    if (appState().SystemManagerMode) return;
    if (appState().packaged()) { // root's folder: the package manager updates it
        status_->setText(PackagedUpdateStatus(AskAptVersions(QStringLiteral("presvo"))));
        return;
    }
    status_->setText(QStringLiteral("版本偵測中..."));
    const QUrl url(baseUrl_ + VersionFileName(appState().SystemName));
    client_->getText(url, [this](const UpdateClient::Answer& a) {
        // A failure with a status shows its number, the error text and the answer's body in three
        // boxes, one after another. Failures that carry no status fall to the branch below.
        if (!a.ok && a.status > 0) {
            appState().dialogs->message(QString::number(a.status));
            appState().dialogs->message(a.errorText);
            appState().dialogs->message(QString::fromUtf8(a.body));
            status_->setText(QStringLiteral("網路連結失敗"));
            return;
        }
        if (!a.ok) {
            // The check ends here, said in words, never left waiting.
            status_->setText(QStringLiteral("版本偵測失敗"));
            appState().dialogs->message(QStringLiteral("無法連結至版本檢測網站,請稍後再試\n") + a.errorText);
            return;
        }
        // Versions compare part by part, as whole numbers: 1.0.10.0 is newer than 1.0.9.0.
        const QString remote = QString::fromUtf8(a.body).trimmed();
        if (!IsNewerVersion(remote, appState().ProgramVersion)) {
            status_->setText(QStringLiteral("已經是最新版本"));
            return;
        }
        // Set before the button appears, so a download started from it has a version for install()
        // to pass to the package check.
        published_ = remote;
        status_->setText(QStringLiteral("最新版本:") + remote);
        downloadButton_->setVisible(true);
    });
}

void UpdateScreen::download()
{
    downloadButton_->setVisible(false);
    // Ends a transfer still running in the shared client, so that its answer cannot mix with the
    // new one.
    client_->abort();
    bar_->setValue(0);
    bar_->setVisible(true);
    ForceFolder(work_);
    const QUrl url(baseUrl_ + UpdatePackageName(appState().SystemName));
    cancelButton_->setVisible(true);
    // Started before the request, so the rate also counts the wait for the first byte.
    downloadTime_.start();
    const auto progress = [this](qint64 received, qint64 length) {
        // Without a length the bar has no figure; the bytes, the rate and the time left show.
        const QString done = DownloadProgressText(received, length, downloadTime_.elapsed());
        if (length <= 0) return status_->setText(done);
        // With 1,500,000 of 3,000,000 bytes received this gives 50. The cap keeps the bar within
        // its range should more arrive than was announced.
        const int percent = int(qMin<qint64>(100, received * 100 / length));
        status_->setText(QString::number(percent) + QStringLiteral("％  ") + done);
        bar_->setValue(percent);
    };
    // On failure the download button returns for another try; on success it stays hidden and the
    // installation follows at once.
    client_->download(url, packagePath(), progress, [this](const UpdateClient::Answer& a) {
        cancelButton_->setVisible(false);
        if (!a.ok) {
            status_->setText(QStringLiteral("下載失敗"));
            downloadButton_->setVisible(true);
            return appState().dialogs->message(a.errorText);
        }
        install();
    });
}

void UpdateScreen::cancelDownload()
{
    client_->abort(); // its answer never comes; nothing of the package is kept
    // No callback follows an abort, so the controls it would have reset are put back here.
    cancelButton_->setVisible(false);
    bar_->setValue(0);
    status_->setText(QStringLiteral("下載已取消"));
    downloadButton_->setVisible(true);
}

void UpdateScreen::install()
{
    status_->setText(QStringLiteral("資料解壓作業"));
    // The unpacking below runs on this thread and holds up the event loop; without an immediate
    // repaint the new text would not show until it was over.
    status_->repaint();
    // This screen's packages carry no password; every program in them must be the publisher's.
    PackageCheck check;
    check.publisherKey = publisherKey_;
    check.installedVersion = appState().ProgramVersion;
    check.publishedVersion = published_;
    check.baseName = appState().SystemName;
    const QString refused =
        PrepareInstallation(packagePath(), unpackFolder(), programFolder_, QString(), check);
    // A text is the reason for refusing the package, an empty one means it was accepted. The
    // copier has not been started yet, so the program simply goes on running.
    if (!refused.isEmpty()) return appState().dialogs->message(refused);
    status_->setText(QStringLiteral("系統程式複製作業"));
    status_->repaint();
    const QString copier = programFolder_ + QStringLiteral("Hastrel");
    // Detached, so that the copier outlives this program. endRequested() follows only a successful
    // start; otherwise the program would end with nothing left to finish the update.
    if (!QProcess::startDetached(copier, {}, programFolder_))
        return appState().dialogs->message(QStringLiteral("無法啟動安裝程式：") + copier);
    emit endRequested();
}

void UpdateScreen::buildPackage()
{
    // The target names come from PackageBuildInto, among them packagePath, which is shown at the
    // end; the rest is filled in below from what activate() and the constructor stored.
    PackageBuild b = PackageBuildInto(work_ + QStringLiteral("/upload"), appState().SystemName);
    b.programFolder = programFolder_;
    b.version = appState().ProgramVersion;
    b.secretKeyFile = secretKeyFile_;
    status_->setText(QStringLiteral("資料壓縮中..."));
    status_->repaint();
    const BuildResult r = BuildUpdatePackage(b);
    status_->setText(QStringLiteral("訊息"));
    // A refusal in words goes before the return code; the package's path is shown only when there
    // is neither.
    if (!r.refusal.isEmpty())
        appState().dialogs->message(r.refusal);
    else if (r.code != 0)
        appState().dialogs->message(QStringLiteral("壓縮資料失敗！ Return Code %1").arg(r.code));
    else
        appState().dialogs->message(QDir::toNativeSeparators(b.packagePath));
}

// QDialog brings the close button, Escape and the window frame here alike. Aborting first keeps a
// late answer from opening boxes or starting the installation on a closed screen, and the geometry
// is saved before the base class hides the window.
void UpdateScreen::done(int r)
{
    client_->abort();
    SaveWindowGeometry(this);
    QDialog::done(r);
}
