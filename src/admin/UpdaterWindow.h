#pragma once
// The updater program's one window: the progress bar with its caption, "程式更新", "取消下載" while
// it downloads, the status line, the build button "程式壓縮" of system-manager mode, and the menu
// entry "關閉程式".
// Notices appear as balloons "訊息提示" that vanish after five seconds.
#include "admin/Updater.h"

#include <QMainWindow>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

class UpdaterWindow : public QMainWindow
{
    Q_OBJECT
public:
    UpdaterWindow(const Updater::Start& start, const QString& programFolder, QWidget* parent = nullptr);
    Updater* updater() const { return updater_; }
    // The balloon shown now ("訊息提示", a line break and the notice); empty when none shows.
    QString noticeText() const;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void restoreGeometry();
    void showNotice(const QString& text, bool atButton);
    void hideNotice();

    Updater* updater_;
    QProgressBar* bar_;
    QPushButton *updateButton_, *cancelButton_, *buildButton_;
    QLabel* status_;
    QLabel* balloon_ = nullptr;
    QTimer* balloonTimer_ = nullptr;
    bool activated_ = false;
};
