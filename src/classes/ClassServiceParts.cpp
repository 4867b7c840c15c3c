/*
 * Puts two things on the class editor's screens: a panel over the list page with the classes the
 * web service offers, and the display of a running exchange's progress. list() asks the service,
 * the answer comes back to show(), which keeps it and fills the grid, and importChosen() later
 * hands the chosen entry and the kept answer to the import. The progress part owns no widgets; it
 * gives out callbacks that write to the label, bar and class number it was given.
 */
#include "ClassServiceParts.h"

#include "common/FormWidgets.h"
#include "service/ServiceActions.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

ServiceClassList::ServiceClassList(QWidget* page, std::function<ServiceActions*()> service)
    : QObject(page), service_(std::move(service))
{
    // In front of the list page, at its top right.
    panel_ = new QFrame(page);
    panel_->setObjectName(QStringLiteral("classListPanel"));
    panel_->setFrameShape(QFrame::Box);
    panel_->setAutoFillBackground(true);
    auto* title = new QLabel(QStringLiteral("網站講習清單資料"), panel_);
    auto* hint = new QLabel(QStringLiteral("選擇講習後點下載"), panel_);
    grid_ = new QTableWidget(0, 5, panel_);
    grid_->setObjectName(QStringLiteral("classListGrid"));
    grid_->setHorizontalHeaderLabels({QStringLiteral("講習編號"), QStringLiteral("講習名稱"),
                                      QStringLiteral("起始日期"), QStringLiteral("結束日期"),
                                      QStringLiteral("時數")});
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    grid_->setAccessibleName(title->text());
    connect(grid_, &QTableWidget::cellDoubleClicked, this, &ServiceClassList::importChosen);
    auto* download = NamedButton(QStringLiteral("下載"), "classListDownload", panel_);
    connect(download, &QPushButton::clicked, this, &ServiceClassList::importChosen);
    auto* leave = NamedButton(QStringLiteral("離開"), "classListLeave", panel_);
    connect(leave, &QPushButton::clicked, panel_, &QWidget::hide);
    auto* top = new QHBoxLayout;
    top->addWidget(title);
    top->addStretch();
    top->addWidget(hint);
    top->addWidget(download);
    top->addWidget(leave);
    auto* layout = new QVBoxLayout(panel_);
    layout->addLayout(top);
    layout->addWidget(grid_, 1);
    panel_->hide();
}

void ServiceClassList::list()
{
    // The service actions are fetched anew on each call, so a null pointer simply means nothing
    // happens.
    if (ServiceActions* s = service_())
        s->listClasses(
            [this](const QList<ListedClass>& rows, const QByteArray& document) { show(rows, document); });
}

void ServiceClassList::show(const QList<ListedClass>& rows, const QByteArray& document)
{
    // Kept together because importClass needs both the chosen entry and the answer it was read
    // from. Grid row r is listed_[r].
    listed_ = rows;
    document_ = document;
    grid_->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        const ListedClass& c = rows[r];
        const QString cells[5] = {c.classNo, c.name, c.dateStart, c.dateEnd, c.hours};
        for (int k = 0; k < 5; ++k)
            grid_->setItem(r, k, new QTableWidgetItem(cells[k]));
    }
    if (!rows.isEmpty()) grid_->selectRow(0); // before any choice the first class counts as chosen
    QWidget* page = panel_->parentWidget();
    // Right two thirds of the page, measured again at each show. Subtracting the rounded third
    // keeps the right edge flush: a page 1000 wide gives x 333 and width 667.
    panel_->setGeometry(page->width() / 3, 0, page->width() - page->width() / 3, page->height() * 2 / 3);
    panel_->show();
    panel_->raise();
}

void ServiceClassList::importChosen()
{
    ServiceActions* s = service_();
    if (!s || listed_.isEmpty()) return;
    // currentRow() is -1 when no cell is current; the first class is then taken.
    const int row = grid_->currentRow() < 0 ? 0 : grid_->currentRow();
    s->importClass(listed_.value(row), document_, {});
}

ServiceProgress::ServiceProgress(QLabel* step, QProgressBar* bar, QLabel* classNo)
    : step_(step), bar_(bar), classNo_(classNo)
{
}

void ServiceProgress::showStep(const QString& step) const
{
    step_->setText(step);
    step_->show();
}

void ServiceProgress::hideStep() const
{
    step_->hide();
}

// The returned functions capture this object, so it must outlive the exchange that calls them.
std::function<void(const QString&)> ServiceProgress::stepShown() const
{
    return [this](const QString& step) {
        showStep(step);
        // Lets the label paint while the caller is still busy; user input stays queued, so no
        // click can start something in the middle of a step.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
}

std::function<void(qint64, qint64)> ServiceProgress::sentShown() const
{
    return [this](qint64 sent, qint64 total) {
        bar_->show();
        bar_->setMaximum(100);
        // Whole percent: 512 of 2048 bytes gives 25. A total of zero or less, when the size is not
        // known, gives 0 instead of a division by zero.
        bar_->setValue(static_cast<int>(total > 0 ? sent * 100 / total : 0));
        classNo_->setText(UploadProgressText(sent, total));
    };
}

std::function<void(bool)> ServiceProgress::doneShown() const
{
    return [this](bool) {
        step_->hide();
        bar_->hide();
        // sentShown() wrote the figures over this label, so its own caption is put back, whatever
        // the outcome passed in.
        classNo_->setText(QStringLiteral("講習編號"));
    };
}
