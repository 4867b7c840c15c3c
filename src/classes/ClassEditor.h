#pragma once
#include "ClassRules.h"
#include "common/FormWidgets.h"
#include "common/RecordEditor.h"
#include "service/CloudImport.h"

#include <QDialog>
#include <functional>
#include <memory>

template <class Row> class FormBinder;
class QProgressBar;

class QCheckBox;
class QGridLayout;
class QVBoxLayout;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class RecordScreen;
class RowTableModel;
class QTabWidget;
class QTableView;
class QTableWidget;
class QFrame;
class ServiceActions;
class ServiceClassList;
class ServiceProgress;

// The class editor "講習基本資料": the list of classes, the single-class page, and the start of
// check-in for a class. Also the station's class chooser.
class ClassEditor : public QDialog
{
    Q_OBJECT
public:
    explicit ClassEditor(QWidget* parent = nullptr);
    ~ClassEditor() override;

    // Activation: checks the database, puts today into the query date and runs the query.
    // Returns false when the database is not there ("資料庫位置尚未設定").
    bool activate();
    void runQuery();
    void clearQuery();
    int rowCount() const;
    void goToRow(int row);
    ClassRow currentClass() const { return ctrl_.current(); }
    bool isEditing() const { return ctrl_.editing(); }

    // Toolbar.
    void edit();
    bool save();
    void cancel();
    void deleteCurrent();
    void startCheckIn();
    // "課程明細": the lessons of the class in hand.
    void openLessons();
    void openPeriodSelector();
    // "講習課程出勤報表": the report screen of the class in hand.
    void openReports();
    // "學員名單": the registration data editor of the selected class.
    void openRegistrants();
    // "刷卡明細資料": the records browser of the selected class.
    void openRecords();
    // "出席看板": the board of the class, in a window of its own beside the editor.
    void openBoard();
    // "相片審查": the review wall of the class's photographs.
    void openReview();
    // The web service: "【驗自然人憑證】", "講習與報名人員匯入" with its panel and "下載",
    // "刷卡紀錄下載彙整".
    void identityCheck();
    void listServiceClasses();
    void importSelectedClass();
    void downloadRecords();
    // "送件", "刷卡紀錄上傳彙整", "點名紀錄上傳" and "簽到資料註記到人員基本資料".
    void sendEvidence();
    void uploadRecords();
    void uploadRollCall();
    void markPersonnelRecords();
    // Closing: asks first when there are unsaved changes.
    void reject() override;
    // The class in hand: the class last scrolled to, saved, taken by a button of the function
    // panel or started; the screens opened from here show it. Empty until there is one.
    const QString& classKey() const { return classKey_; }

signals:
    // "開始簽到退" confirmed a class: the station takes it over.
    void classStarted(const QString& classKey);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The list by the last query.
    void showList();
    void buildListPage(QWidget* page);
    void buildSinglePage(QWidget* page);
    void createFields(QWidget* page);
    QGridLayout* buildForm(QWidget* page);
    QVBoxLayout* buildActionPanel(QWidget* page);
    void connectEditing();
    void fillForm(const ClassRow& row);
    // The form read into the row in hand; the first field not of its type is refused (its message)
    // unless `check` is false (the form as it stands, for a look at it, never saved).
    QString readForm(ClassRow& row, bool check = true) const;
    ClassRow formAsItStands() const
    {
        ClassRow row;
        readForm(row, false);
        return row;
    }
    void ensureEditing();
    void renderState();
    void updateScrollState();
    void showSaved(int rid);
    void setWaiting(bool waiting);
    QString uploadClassKey();
    void toggleDateMode();
    // The class of the form becomes the class in hand ("尚未選定課程" when there is none; a row
    // being edited is saved first).
    bool takeSelectedClass();
    void reloadDropDowns();
    void signTypeClicked();
    void checkPeriodLength();

    QTabWidget* tabs_;
    // List page.
    QLineEdit* qryCourseId_;
    QLineEdit* qryCourse_;
    QPushButton* dateLabel_;
    QLineEdit* qryDate_;
    QLineEdit* qryDateFrom_;
    QLineEdit* qryDateTo_;
    QLineEdit* qryCharge_;
    QLineEdit* qryTeacher_;
    QLabel* countLabel_;
    QTableView* grid_;
    RowTableModel* model_;
    // Single page.
    QLineEdit* courseId_;
    QLabel* courseIdHint_;
    QLineEdit* echelon_;
    QLineEdit* course_;
    QLineEdit* dateStart_;
    QLineEdit* dateEnd_;
    QPushButton* periodButton_;
    QComboBox* timeStart_;
    QComboBox* timeEnd_;
    QComboBox* place_;
    QComboBox* charge_;
    QLineEdit* teacher_;
    QLineEdit* teacherId_;
    QComboBox* totHours_;
    QComboBox* cno4_;
    QLabel* cno4Name_;
    QComboBox* cno2_;
    QComboBox* signer_;
    std::unique_ptr<FormBinder<ClassRow>> form_; // the typed fields, from their binding table
    QCheckBox* bookin_;
    QCheckBox* signType_[6];
    QPlainTextEdit* content_;
    // Toolbar.
    std::unique_ptr<RecordScreen> frame_;
    QPushButton* editButton_;
    QPushButton* deleteButton_;
    QPushButton* saveButton_;
    QPushButton* cancelButton_;

    // The web service's class list, and the progress of an exchange with the service.
    ServiceClassList* classList_ = nullptr;
    std::unique_ptr<ServiceProgress> progress_;
    QLabel* progressLabel_;
    QProgressBar* uploadBar_;
    QLabel* classNoLabel_;
    QPushButton* markButton_;
    QLabel* waitLabel_;
    ServiceActions* service_ = nullptr;

    RecordEditor<ClassRow> ctrl_;
    SqlText lastList_; // what the list shows, as the last query asked
    QString classKey_;
    bool loading_ = false; // the form is being filled from a row: no edit starts
};
