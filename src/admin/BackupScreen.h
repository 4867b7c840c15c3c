#pragma once
#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

// "資料庫資料表轉換作業": a time-stamped backup of the working database, checked before it is
// called done, and (unless "備份不轉換" is ticked) the conversion to the current layout.
class BackupScreen : public QDialog
{
    Q_OBJECT
public:
    explicit BackupScreen(QWidget* parent = nullptr);
    void activate();
    // "開始備份" / "開始備份轉換": true when the backup (and the conversion) succeeded.
    bool start();

private:
    QLineEdit *fileName_, *folder_;
    QLabel *status_, *detail_;
    QProgressBar* bar_;
    QPushButton* startButton_;
    QCheckBox* backupOnly_;
};
