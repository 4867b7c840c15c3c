#pragma once
#include "StationSetup.h"

#include <QDialog>
#include <memory>
#include <vector>

template <class Row> class FormBinder;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

// "系統設定": the station's settings, the folders and first database, and in system-manager mode
// a statement console on the template.
class SettingsEditor : public QDialog
{
    Q_OBJECT
public:
    explicit SettingsEditor(QWidget* parent = nullptr);
    ~SettingsEditor() override;
    void activate();
    bool save();
    void createFolders();
    void testReader();
    // The console: each statement of the box on the template; failures are told one by one.
    void runStatements();

private:
    QWidget* buildGeneralPage();
    QGridLayout* buildPeriodGrid(QWidget* general);
    QGridLayout* buildInputChecks(QWidget* general);
    QWidget* buildConsolePage();
    QHBoxLayout* buildButtons();
    void chooseFolder(QLineEdit* box);
    QHBoxLayout* buildMinutesRow(QWidget* general);
    void showMachineSettingsReadOnly();
    // The form read into the settings; the first field not of its type is refused (its message).
    QString readForm(StationSetup& s) const;

    StationSetup setup_;
    QTabWidget* tabs_;
    std::unique_ptr<FormBinder<StationSetup>> form_; // the settings' fields, from their binding table
    QLineEdit* periods_[6];
    QCheckBox *photosByClass_, *keyboard_, *screen_, *successSound_;
    QCheckBox* photographs_;
    QCheckBox* faceCheck_;
    QCheckBox* lockedDesk_;
    std::vector<std::pair<QCheckBox*, bool StationSetup::*>> switches_; // each switch and its setting
    QPushButton* saveButton_;
    QPlainTextEdit* statements_;
};
