// The class editor's exchange with the training web service: the class list panel, the import,
// the record download and the uploads, with their progress.
#include "ClassEditor.h"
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
Dialogs& dialogs()
{
    return *appState().dialogs;
}
} // namespace

void ClassEditor::buildClassListPanel(QWidget* page)
{
    // "網站講習清單資料": in front of the list page, at its top right.
    classListPanel_ = new QFrame(page);
    classListPanel_->setObjectName(QStringLiteral("classListPanel"));
    classListPanel_->setFrameShape(QFrame::Box);
    classListPanel_->setAutoFillBackground(true);
    auto* title = new QLabel(QStringLiteral("網站講習清單資料"), classListPanel_);
    auto* hint = new QLabel(QStringLiteral("選擇講習後點下載"), classListPanel_);
    classListGrid_ = new QTableWidget(0, 5, classListPanel_);
    classListGrid_->setObjectName(QStringLiteral("classListGrid"));
    classListGrid_->setHorizontalHeaderLabels({QStringLiteral("講習編號"), QStringLiteral("講習名稱"),
                                               QStringLiteral("起始日期"), QStringLiteral("結束日期"),
                                               QStringLiteral("時數")});
    classListGrid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    classListGrid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    classListGrid_->setSelectionMode(QAbstractItemView::SingleSelection);
    classListGrid_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    classListGrid_->setAccessibleName(title->text());
    connect(classListGrid_, &QTableWidget::cellDoubleClicked, this, [this] { importSelectedClass(); });
    auto* download = NamedButton(QStringLiteral("下載"), "classListDownload", classListPanel_);
    connect(download, &QPushButton::clicked, this, &ClassEditor::importSelectedClass);
    auto* leave = NamedButton(QStringLiteral("離開"), "classListLeave", classListPanel_);
    connect(leave, &QPushButton::clicked, classListPanel_, &QWidget::hide);
    auto* top = new QHBoxLayout;
    top->addWidget(title);
    top->addStretch();
    top->addWidget(hint);
    top->addWidget(download);
    top->addWidget(leave);
    auto* layout = new QVBoxLayout(classListPanel_);
    layout->addLayout(top);
    layout->addWidget(classListGrid_, 1);
    classListPanel_->hide();
}

void ClassEditor::setWaiting(bool waiting)
{
    // The screen stays painted and says it waits; nothing else can be started meanwhile.
    waitLabel_->setVisible(waiting);
    tabs_->setEnabled(!waiting);
    QList<QPushButton*> buttons = frame_->moveButtons();
    buttons << editButton_ << deleteButton_ << saveButton_ << cancelButton_;
    for (QPushButton* b : buttons)
        b->setEnabled(!waiting && b->isEnabled());
    if (!waiting) renderState();
}

void ClassEditor::identityCheck()
{
    if (service_) service_->identityCheck();
}

void ClassEditor::listServiceClasses()
{
    if (!service_) return;
    service_->listClasses([this](const QList<ListedClass>& rows, const QByteArray& document) {
        listed_ = rows;
        listDocument_ = document;
        classListGrid_->setRowCount(static_cast<int>(rows.size()));
        for (int r = 0; r < rows.size(); ++r) {
            const ListedClass& c = rows[r];
            const QString cells[5] = {c.classNo, c.name, c.dateStart, c.dateEnd, c.hours};
            for (int k = 0; k < 5; ++k)
                classListGrid_->setItem(r, k, new QTableWidgetItem(cells[k]));
        }
        if (!rows.isEmpty())
            classListGrid_->selectRow(0); // before any choice the first class counts as chosen
        QWidget* page = classListPanel_->parentWidget();
        classListPanel_->setGeometry(page->width() / 3, 0, page->width() - page->width() / 3,
                                     page->height() * 2 / 3);
        classListPanel_->show();
        classListPanel_->raise();
    });
}

void ClassEditor::importSelectedClass()
{
    if (!service_ || listed_.isEmpty()) return;
    const int row = classListGrid_->currentRow() < 0 ? 0 : classListGrid_->currentRow();
    service_->importClass(listed_.value(row), listDocument_, {});
}

void ClassEditor::downloadRecords()
{
    if (!service_) return;
    const QString classNo = courseId_->text().trimmed();
    service_->downloadRecords(
        classNo, classKey_,
        [this](const QString& step) {
            progressLabel_->setText(step);
            progressLabel_->show();
        },
        [this](const MergeOutcome&) { progressLabel_->hide(); });
    if (!service_->client()->busy()) progressLabel_->hide(); // refused before anything was asked
}

namespace
{
// The class editor shows each step of a long operation at once.
void ShowNow()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
} // namespace

std::function<void(const QString&)> ClassEditor::stepShown()
{
    return [this](const QString& step) {
        progressLabel_->setText(step);
        progressLabel_->show();
        ShowNow();
    };
}

std::function<void(qint64, qint64)> ClassEditor::sentShown()
{
    return [this](qint64 sent, qint64 total) {
        uploadBar_->show();
        uploadBar_->setMaximum(100);
        uploadBar_->setValue(static_cast<int>(total > 0 ? sent * 100 / total : 0));
        classNoLabel_->setText(UploadProgressText(sent, total));
    };
}

std::function<void(bool)> ClassEditor::doneShown()
{
    return [this](bool) {
        progressLabel_->hide();
        uploadBar_->hide();
        classNoLabel_->setText(QStringLiteral("講習編號"));
    };
}

// The class of the form for an upload, its edit saved first; empty when there is none to take.
QString ClassEditor::uploadClassKey()
{
    if (ctrl_.editing() && !save()) return {};
    return ClassKeyOf(courseId_->text(), echelon_->text());
}

void ClassEditor::sendEvidence()
{
    if (!service_ || (ctrl_.editing() && !save())) return;
    const QString classKey = uploadClassKey();
    if (!courseId_->text().trimmed().isEmpty()) classKey_ = classKey;
    service_->sendEvidence(courseId_->text().trimmed(), classKey, stepShown(), sentShown(), doneShown());
}

void ClassEditor::uploadRecords()
{
    if (!service_ || (ctrl_.editing() && !save())) return;
    const QString classKey = uploadClassKey();
    service_->uploadRecords(courseId_->text().trimmed(), classKey, stepShown(), sentShown(), doneShown());
}

void ClassEditor::uploadRollCall()
{
    if (!service_) return;
    service_->setMarker(UploadMarker::RollCall);
    service_->guarded(Protected::RollCallUpload, [this] {
        const QString classNo = courseId_->text().trimmed();
        if (classNo.isEmpty() || echelon_->text().trimmed().isEmpty()) return;
        const QString classKey = uploadClassKey();
        if (classKey.isEmpty()) return;
        classKey_ = classKey;
        QString pdf;
        {
            ReportScreen screen(classKey, QStringLiteral("_點名"), this);
            if (!screen.activate() || !screen.BitBtn9Click()) return;
            pdf = screen.sheetPdfFile();
        }
        stepShown()(QStringLiteral("資料上傳中..."));
        service_->uploadEvidence(classNo, pdf, sentShown(), doneShown());
    });
}

void ClassEditor::markPersonnelRecords()
{
    const QString courseId = courseId_->text().trimmed();
    if (courseId.isEmpty()) {
        dialogs().message(QStringLiteral("尚未選定講習"));
        return;
    }
    try {
        const int marked = MarkPersonnelRecords(courseId);
        dialogs().message(QStringLiteral("已註記人員基本資料 ") + QString::number(marked) +
                          QStringLiteral(" 筆"));
    } catch (const DbError& e) {
        dialogs().failure(e);
    }
}
