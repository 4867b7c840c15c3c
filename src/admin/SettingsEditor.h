#pragma once
#include "StationSetup.h"

#include <QDialog>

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
    void activate();
    bool save();
    void createFolders();
    // The console: each statement of the box on the template; failures are told one by one.
    void runStatements();

private:
    QWidget* buildGeneralPage();
    QGridLayout* buildPeriodGrid(QWidget* general);
    QGridLayout* buildInputChecks(QWidget* general);
    QWidget* buildConsolePage();
    QHBoxLayout* buildButtons();
    void chooseFolder(QLineEdit* box);
    StationSetup readForm() const;

    StationSetup setup_;
    QTabWidget* tabs_;
    QLineEdit *companyName_, *companyId_, *commission_, *computerNo_, *databaseFolder_, *backupFolder_,
        *imageFolder_, *classNoLength_, *before_, *after_, *breakLimit_, *autoSwitch_, *tolerance_, *minimum_,
        *rollCall_, *compression_, *cameraNo_, *serviceUrl_, *updateUrl_;
    QLineEdit* periods_[6];
    QCheckBox *photosByClass_, *keyboard_, *screen_, *successSound_;
    QCheckBox* photographs_;
    QCheckBox* lockedDesk_;
    QComboBox *inputKind_, *displayKind_, *os_;
    QPushButton* saveButton_;
    QPlainTextEdit* statements_;
};
