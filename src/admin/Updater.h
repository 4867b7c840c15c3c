#pragma once
// The updater program's work, without its window: the version check against the update service,
// the update (close request to the station, download, unpacking, package check, the new install
// copier put in place and started) and, in system-manager mode, the package build.
#include "admin/UpdateClient.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>

class Updater : public QObject
{
    Q_OBJECT
public:
    struct Start {
        QString edition = QStringLiteral("繼續教育");
        QString baseName = QStringLiteral("Presvo");
        QString baseUrl; // the file names are appended directly
    };
    // Exactly three arguments (after the program's name) are taken, trimmed; otherwise the defaults.
    static Start fromArguments(const QStringList& arguments);

    Updater(const Start& start, const QString& programFolder, QObject* parent = nullptr);

    const Start& start() const { return start_; }
    QString settingsFile() const { return programFolder_ + start_.baseName + QStringLiteral(".ini"); }
    bool systemManagerMode() const { return systemManager_; }
    QString installedVersion() const { return installed_; }
    // "找不到版本資訊" or "檔案資訊不完整" when the main program's version could not be read.
    QString versionError() const { return versionError_; }
    bool updateEnabled() const { return updateEnabled_; }
    QString workFolder() const { return work_; }
    QString downloadFolder() const { return work_ + QStringLiteral("/DownLoad"); }
    QString localPackage() const;
    QString unpackFolder() const { return work_ + QStringLiteral("/UnZip"); }

    // Each activation of the window: the working folder, then the version check unless in
    // system-manager mode.
    void activate();
    void checkVersion();
    // "程式更新".
    void update();
    // "取消下載": the download stops, nothing of it is kept, and the update can be started again.
    void cancel();
    bool downloading() const { return client_->busy(); }
    // "程式壓縮" (system-manager mode only).
    void buildPackage();

signals:
    void updateEnabledChanged(bool enabled);
    void statusChanged(const QString& text);
    void progressChanged(int percent);
    // The text before the percentage "[n%]" of the progress bar.
    void progressCaptionChanged(const QString& caption);
    // A download began (true) or ended, however it ended (false).
    void downloadingChanged(bool downloading);
    // A balloon "訊息提示": at the update button, or at the status line.
    void notice(const QString& text, bool atButton);
    // The error box with the caption "錯誤".
    void errorBox(const QString& text);
    void message(const QString& text);
    // The install copier runs: the updater ends.
    void copierStarted();

private:
    void setUpdateEnabled(bool enabled);
    void downloadFailed(const UpdateClient::Answer& a);
    void install();

    Start start_;
    QString programFolder_;
    bool systemManager_ = false;
    QString installed_;
    QString published_; // the version file's text of the last check, trimmed
    QString versionError_;
    QString work_;
    QString password_;
    QString publisherKey_;
    QString secretKeyFile_;
    bool updateEnabled_ = false;
    qint64 total_ = 0;
    QElapsedTimer downloadTime_;
    UpdateClient* client_;
};
