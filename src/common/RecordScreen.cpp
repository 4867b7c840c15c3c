/*
 * Builds a record editor's toolbar and its two tabbed pages, and wires the buttons and the grid to
 * the callbacks passed in. Qt parents own the widgets; the frame keeps plain pointers, and its
 * lambdas capture `this`, so it must stay in place as long as the dialog can send signals. Fill
 * the pages and add tools after construction, then call finish() once, since it gives the dialog
 * its layout.
 */
#include "RecordScreen.h"

#include "FormWidgets.h"
#include "ScreenHelpers.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace
{
const char* const kMoveNames[4] = {"firstButton", "priorButton", "nextButton", "lastButton"};

QTableView* makeGrid(const char* name, RowTableModel* model, QWidget* parent)
{
    auto* grid = new QTableView(parent);
    grid->setObjectName(QString::fromUtf8(name));
    grid->setModel(model);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->horizontalHeader()->setSectionsClickable(true);
    grid->verticalHeader()->hide();
    return grid;
}
} // namespace

RecordScreen::RecordScreen(QDialog* screen, Layout layout, Moves moves)
    : screen_(screen), moveRow_(new QHBoxLayout), left_(new QHBoxLayout), right_(new QHBoxLayout),
      goTo_(moves.goTo)
{
    // Index i joins a text, an object name and an action, so all three run first, prior, next,
    // last; setMovesEnabled() relies on this order too.
    const std::function<void()> move[4] = {moves.first, moves.prior, moves.next, moves.last};
    for (int i = 0; i < 4; ++i) {
        auto* b = NamedButton(layout.moveTexts.value(i), kMoveNames[i], screen);
        QObject::connect(b, &QPushButton::clicked, screen, move[i]);
        moves_ << b;
        moveRow_->addWidget(b);
    }
    for (const Button& e : layout.edits) {
        auto* b = NamedButton(e.text, e.name, screen);
        QObject::connect(b, &QPushButton::clicked, screen, e.clicked);
        left_->addWidget(b);
    }

    pages_ = new QTabWidget(screen);
    pages_->setObjectName(QStringLiteral("pages"));
    listPage_ = new QWidget(pages_);
    singlePage_ = new QWidget(pages_);
    pages_->addTab(listPage_, layout.listTab);
    pages_->addTab(singlePage_, layout.singleTab);
    QObject::connect(pages_, &QTabWidget::currentChanged, screen, [this] { HighlightActiveTab(pages_); });

    auto* help = NamedButton(QStringLiteral("說明"), "helpButton", screen);
    // The tab text is read at the click, so help follows the page in view; `show` is a copy
    // because `layout` ends with the constructor.
    QObject::connect(help, &QPushButton::clicked, screen,
                     [this, show = layout.help] { show(pages_->tabText(pages_->currentIndex())); });
    auto* close = NamedButton(layout.closeText, "closeButton", screen);
    QObject::connect(close, &QPushButton::clicked, screen, &QDialog::reject);
    right_->addWidget(help);
    right_->addWidget(close);

    model_ = new RowTableModel(layout.columns, screen);
    grid_ = makeGrid(layout.gridName, model_, listPage_);
    QObject::connect(grid_, &QTableView::clicked, screen, [this](const QModelIndex& i) { goTo_(i.row()); });
    std::function<void(int, int)> opened = moves.opened;
    // The fallback's index 1 is the single page, because the list page was added first.
    if (!opened)
        opened = [this](int row, int) {
            goTo_(row);
            pages_->setCurrentIndex(1);
        };
    QObject::connect(grid_, &QTableView::doubleClicked, screen,
                     [opened](const QModelIndex& i) { opened(i.row(), i.column()); });
}

QPushButton* RecordScreen::button(const char* name) const
{
    // Searches the whole dialog, pages included, and gives null when no button has the name.
    return screen_->findChild<QPushButton*>(QString::fromUtf8(name));
}

void RecordScreen::setMovesEnabled(bool back, bool on)
{
    for (int i = 0; i < 4; ++i)
        moves_[i]->setEnabled(i < 2 ? back : on);
}

void RecordScreen::addTool(QWidget* tool, Side side)
{
    // Help and close stay last in right_: the first tool goes in at 2 - 2 = 0, the second at 3 - 2
    // = 1, so tools keep their call order.
    if (side == Side::AfterEdits)
        left_->addWidget(tool);
    else
        right_->insertWidget(right_->count() - 2, tool);
}

void RecordScreen::sortInMemory(std::function<int()> currentRid)
{
    QObject::connect(grid_->horizontalHeader(), &QHeaderView::sectionClicked, screen_,
                     [this, currentRid](int column) {
                         // The record number is taken before the sort moves the rows; rowOf() then
                         // finds its new row, or -1, and then no move is made.
                         const int rid = currentRid();
                         ToggleGridSort(grid_, column);
                         const int row = model_->rowOf(rid);
                         if (row >= 0) goTo_(row);
                     });
}

void RecordScreen::finish()
{
    // Two rows, so the screen fits a small screen: the moves with help and close, then the edits
    // and the tools.
    auto* moves = new QHBoxLayout;
    moves->addLayout(moveRow_);
    moves->addStretch();
    moves->addLayout(right_);
    auto* edits = new QHBoxLayout;
    edits->addLayout(left_);
    edits->addStretch();
    auto* layout = new QVBoxLayout(screen_);
    layout->addLayout(moves);
    layout->addLayout(edits);
    layout->addWidget(pages_, 1);
    NameControlsByLabels(screen_);
}
