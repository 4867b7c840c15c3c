#pragma once
#include <QDialog>

class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QVBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class RowTableModel;

// "報名刷卡簽到退明細資料": the check-in records of the class in hand with the registrants' names,
// filtered by any column, counted per IO type, with the photograph of the record under the cursor;
// single records are corrected in place or deleted, each change with its audit row.
class RecordsBrowser : public QDialog
{
    Q_OBJECT
public:
    // classNo: the class editor's class number box (the records of every lesson and batch of it);
    // classKey: the class whose registrants name the records and whose photographs are shown.
    RecordsBrowser(const QString& classNo, const QString& classKey, QWidget* parent = nullptr);

    void activate();
    void runQuery();
    void clearQuery();
    int rowCount() const;
    int currentRow() const;
    void goToRow(int row);
    // "刪除": the current record after the question.
    void deleteCurrent();
    // "異動紀錄": the audit rows of the current record.
    void showHistory();
    // "已刪除紀錄": the deleted records of the class with what they were, from the audit trail.
    void showDeletions();
    // "離線重複": the class's records that the server set aside at a catch-up.
    void showSetAside();
    // "存成 CSV" and "存成 Excel": the grid as shown, into the class's export folder.
    void saveGrid(bool spreadsheet);
    // A title click.
    void sortBy(int column);
    QString photoFile() const { return photoFile_; }

    void reject() override;

private:
    QVBoxLayout* buildToolbar();
    QGridLayout* buildFilters();
    void buildGrid();
    void showPhoto();
    void togglePhotoSize();
    bool eventFilter(QObject* watched, QEvent* event) override;
    void followChanges();

    QString classNo_;
    QString classKey_;
    QString order_;
    QString photoFile_;
    bool photos_ = false;
    bool queried_ = false; // the clerk asked for the list (a change runs the query again)
    RowTableModel* model_;
    QTableView* grid_;
    QComboBox *ioType_, *ioWay_;
    QLineEdit *classBox_, *nameBox_, *stationBox_, *dateBox_, *identityBox_, *ntpBox_, *timeBox_;
    QLabel* counts_[6];
    QLabel* photo_;
    QPushButton *queryButton_, *clearButton_;
};
