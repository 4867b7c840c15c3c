// The class editor's exchange with the training web service: the class of the form handed to the
// service's list, import, record download and uploads (ServiceClassList, ServiceProgress).
#include "ClassEditor.h"
#include "ClassServiceParts.h"
#include "PeriodDialog.h"
#include "RegistrantEditor.h"
#include "admin/AdminMenu.h"
#include "classes/LessonEditor.h"
#include "common/AppState.h"
#include "common/Clock.h"
#include "common/Confirm.h"
#include "common/DatePicker.h"
#include "common/DateText.h"
#include "common/Dialogs.h"
#include "common/FormWidgets.h"
#include "common/IniFile.h"
#include "common/RecordScreen.h"
#include "common/ScreenHelpers.h"
#include "data/DataModule.h"
#include "help/HelpScreen.h"
#include "records/RecordsBrowser.h"
#include "reports/ReportScreen.h"
#include "service/ServiceActions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace
{
// The dialogs pointer of the application state must be set before the first message is shown.
Dialogs& dialogs()
{
    return *appState().dialogs;
}
} // namespace

void ClassEditor::setWaiting(bool waiting)
{
    // The screen stays painted and says it waits; nothing else can be started meanwhile.
    waitLabel_->setVisible(waiting);
    // Disabling the tabs disables both pages with everything on them; the toolbar buttons lie
    // outside and are handled one by one below.
    tabs_->setEnabled(!waiting);
    QList<QPushButton*> buttons = frame_->moveButtons();
    buttons << editButton_ << deleteButton_ << saveButton_ << cancelButton_;
    // While waiting, each button goes off. Afterwards this line turns none back on, since they are
    // all disabled by then; renderState decides which of them fit the present state.
    for (QPushButton* b : buttons)
        b->setEnabled(!waiting && b->isEnabled());
    if (!waiting) renderState();
}

void ClassEditor::identityCheck()
{
    if (service_) service_->identityCheck();
}

// classList_ is made by buildListPage, so the list page must be built first. It looks up the
// service itself, hence no check here.
void ClassEditor::listServiceClasses()
{
    classList_->list();
}

void ClassEditor::importSelectedClass()
{
    classList_->importChosen();
}

void ClassEditor::downloadRecords()
{
    if (!service_) return;
    const QString classNo = courseId_->text().trimmed();
    // The first callback shows each step as it is reported, the second takes the label away at the
    // end whatever the outcome was.
    service_->downloadRecords(
        classNo, classKey_, [this](const QString& step) { progress_->showStep(step); },
        [this](const MergeOutcome&) { progress_->hideStep(); });
    if (!service_->client()->busy()) progress_->hideStep(); // refused before anything was asked
}

// The class of the form for an upload, its edit saved first; empty when there is none to take.
QString ClassEditor::uploadClassKey()
{
    // A refused save gives an empty key, which the caller has to check for or rule out beforehand.
    if (ctrl_.editing() && !save()) return {};
    return ClassKeyOf(courseId_->text(), echelon_->text());
}

void ClassEditor::sendEvidence()
{
    // The save is tried here first so that a refusal ends the upload. Inside uploadClassKey it
    // would only yield an empty key, and the call below would still be made.
    if (!service_ || (ctrl_.editing() && !save())) return;
    const QString classKey = uploadClassKey();
    // An empty form must not wipe the class in hand, so classKey_ changes only when there is a
    // class number.
    if (!courseId_->text().trimmed().isEmpty()) classKey_ = classKey;
    service_->sendEvidence(courseId_->text().trimmed(), classKey, progress_->stepShown(),
                           progress_->sentShown(), progress_->doneShown());
}

void ClassEditor::uploadRecords()
{
    // Same order as sendEvidence, but the class in hand stays as it was.
    if (!service_ || (ctrl_.editing() && !save())) return;
    const QString classKey = uploadClassKey();
    service_->uploadRecords(courseId_->text().trimmed(), classKey, progress_->stepShown(),
                            progress_->sentShown(), progress_->doneShown());
}

void ClassEditor::uploadRollCall()
{
    if (!service_) return;
    service_->setMarker(UploadMarker::RollCall);
    // The work is handed over as a function. The form is read when that function runs, not when
    // the button is pressed.
    service_->guarded(Protected::RollCallUpload, [this] {
        const QString classNo = courseId_->text().trimmed();
        if (classNo.isEmpty() || echelon_->text().trimmed().isEmpty()) return;
        const QString classKey = uploadClassKey();
        if (classKey.isEmpty()) return;
        classKey_ = classKey;
        QString pdf;
        {
            // The report screen lives only in this block. It must be activated and BitBtn9Click
            // must succeed before sheetPdfFile is asked; either failing ends the upload. Only the
            // file's path outlives the screen.
            ReportScreen screen(classKey, QStringLiteral("_點名"), this);
            if (!screen.activate() || !screen.BitBtn9Click()) return;
            pdf = screen.sheetPdfFile();
        }
        progress_->stepShown()(QStringLiteral("資料上傳中..."));
        service_->uploadEvidence(classNo, pdf, progress_->sentShown(), progress_->doneShown());
    });
}

void ClassEditor::markPersonnelRecords()
{
    // Only the class number is passed on, without the batch.
    const QString courseId = courseId_->text().trimmed();
    if (courseId.isEmpty()) {
        dialogs().message(QStringLiteral("尚未選定講習"));
        return;
    }
    // A database error is shown to the user here, because an exception must not pass out of a slot
    // into Qt's event loop.
    try {
        const int marked = MarkPersonnelRecords(courseId);
        dialogs().message(QStringLiteral("已註記人員基本資料 ") + QString::number(marked) +
                          QStringLiteral(" 筆"));
    } catch (const DbError& e) {
        dialogs().failure(e);
    }
}
