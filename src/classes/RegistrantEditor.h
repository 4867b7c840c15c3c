#pragma once
#include "Registrants.h"
#include "common/RecordEditor.h"

#include <QDialog>
#include <memory>

template <class Row> class FormBinder;

class QLabel;
class QLineEdit;
class QComboBox;
class QPushButton;
class QTabWidget;
class QTableView;
class RecordScreen;
class RowTableModel;

// "報名資料": the registrants of a class, when each came, a check-in by hand, editing one
// registrant, and deleting what a query found.
class RegistrantEditor : public QDialog
{
    Q_OBJECT
public:
    // classKey: the class whose registrants are shown (the class editor's class, or the station's).
    explicit RegistrantEditor(const QString& classKey, QWidget* parent = nullptr);
    ~RegistrantEditor() override;

    // Activation for the class: title, identity column, job types, geometry, query, the
    // first column by the class's check-in kinds, the captions of the code table.
    void activate();
    // The station's lesson in hand: hand check-ins are filed under it.
    void setLessonInHand(const QString& lessonKey) { lessonInHand_ = lessonKey; }
    void runQuery();
    void clearQuery();
    int rowCount() const;
    void goToRow(int row);
    const RegistrantRow& current() const { return ctrl_.current(); }
    bool isEditing() const { return ctrl_.editing(); }
    int currentRid() const { return ctrl_.current().RID; }

    void addNew();
    void edit();
    bool save();
    void cancel();
    void deleteCurrent();
    void deleteAll();
    // "核定時數說明" of the registrant in hand.
    void explainHours();
    // A double click on a cell of the list.
    void gridDoubleClicked(int row, int column);

    void reject() override;

signals:
    // A check-in was recorded by hand (the station counts it).
    void checkedInByHand();

private:
    void buildListPage(QWidget* page);
    // The list by the last query.
    void showList();
    void buildSinglePage(QWidget* page);
    void fillForm(const RegistrantRow& r);
    void renderState();
    void sortBy(int column);

    RecordEditor<RegistrantRow> ctrl_;
    QString classKey_;
    QString lessonInHand_;
    RegistrantQuery lastQuery_; // what the list shows, as the last query asked
    SqlText lastWhere_;
    bool queried_ = false;
    QString order_;
    FirstColumn firstColumn_;

    QTabWidget* tabs_;
    QTableView* grid_;
    RowTableModel* model_;
    QLabel* countLabel_;
    QLineEdit *qryName_, *qryTel_, *qryMobile_, *qryHours_, *qryIdentity_, *qryDate_;
    std::unique_ptr<FormBinder<RegistrantRow>> form_; // the single-row form, from its binding table
    std::unique_ptr<RecordScreen> frame_;
    QPushButton *newButton_, *editButton_, *saveButton_, *deleteButton_, *cancelButton_;
};
