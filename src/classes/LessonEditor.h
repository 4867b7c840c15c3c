#pragma once
#include "common/RecordEditor.h"
#include "schedule/LessonRules.h"

#include <QDialog>
#include <memory>

template <class Row> class FormBinder;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class RecordScreen;
class RowTableModel;
class QTabWidget;
class QTableView;

// The lesson editor "課程明細" of the class it is activated for.
class LessonEditor : public QDialog
{
    Q_OBJECT
public:
    explicit LessonEditor(QWidget* parent = nullptr);
    ~LessonEditor() override;

    // Lists the lessons of the class key.
    void activate(const QString& classKey);
    int rowCount() const;
    void goToRow(int row);
    LessonRow currentLesson() const { return ctrl_.current(); }
    bool isEditing() const { return ctrl_.editing(); }

    void insert();
    void edit();
    bool save();
    void cancel();
    void deleteCurrent();
    // "課程上傳": the lessons of the class to the web service.
    void uploadLessons();
    // Closing: saves the geometry and rebuilds the class days from the lesson dates.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildSinglePage(QWidget* page);
    QGridLayout* buildForm(QWidget* page);
    void connectEditing();
    void reload();
    void fillForm(const LessonRow& row);
    void renderState();
    void ensureEditing();
    void lookUpTeacher();

    QString classKey_;
    QTabWidget* tabs_;
    RowTableModel* model_;
    QTableView* grid_;
    QComboBox* cno2_;
    QComboBox* cno4_;
    QLabel* cno4Name_;
    QComboBox* subject_;
    QLineEdit* date_;
    QComboBox* timeStart_;
    QComboBox* timeEnd_;
    QSpinBox* hours_;
    QComboBox* teacher_;
    QLineEdit* teacherId_;
    QLineEdit* noonRS_;
    QLineEdit* noonRE_;
    QLineEdit* nightRS_;
    QLineEdit* nightRE_;
    QLineEdit* r1_;
    QLineEdit* r2_;
    QLineEdit* r3_;
    QPlainTextEdit* content_;
    std::unique_ptr<FormBinder<LessonRow>> form_; // the typed fields, from their binding table
    std::unique_ptr<RecordScreen> frame_;
    QPushButton* insertButton_;
    QPushButton* editButton_;
    QPushButton* saveButton_;
    QPushButton* deleteButton_;
    QPushButton* cancelButton_;
    QPushButton* uploadButton_;

    RecordEditor<LessonRow> ctrl_;
    RememberedLesson remembered_; // the row as it was shown: the records check compares with it
    bool loading_ = false;
};
