#pragma once
#include <QDialog>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

// "資料庫資料表轉換作業": a time-stamped backup of the working database, checked before it is
// called done.
class BackupScreen : public QDialog
{
    Q_OBJECT
public:
    explicit BackupScreen(QWidget* parent = nullptr);
    void activate();
    // "開始備份": true when the backup was made ("備份完成" shown).
    bool start();

private:
    QLineEdit *fileName_, *folder_;
    QLabel *status_, *detail_;
    QProgressBar* bar_;
    QPushButton* startButton_;
};
