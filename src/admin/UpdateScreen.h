#pragma once
// The main program's own version update screen: the published version against the running one,
// the download and installation of the update package (the install copier finishes it after the
// program has ended), and in system-manager mode the build of the package to publish.
#include <QDialog>
#include <QElapsedTimer>

class QLabel;
class QProgressBar;
class QPushButton;
class UpdateClient;

class UpdateScreen : public QDialog
{
    Q_OBJECT
public:
    explicit UpdateScreen(QWidget* parent = nullptr);
    // Geometry, names and buttons; then, outside system-manager mode, the version check.
    void activate();
    // "下載更新".
    void download();
    // "取消下載": the download stops and nothing of it is kept.
    void cancelDownload();
    // "系統管理程式壓縮".
    void buildPackage();

    QString packagePath() const;
    QString unpackFolder() const;

signals:
    // The install copier runs: the main program is to end now.
    void endRequested();

protected:
    void done(int r) override;

private:
    void install();

    QLabel* status_;
    QProgressBar* bar_;
    QPushButton *downloadButton_, *cancelButton_, *buildButton_;
    QElapsedTimer downloadTime_;
    UpdateClient* client_;
    QString programFolder_, work_, baseUrl_, publisherKey_, secretKeyFile_;
    QString published_; // the version the service published, as the last check read it
};
