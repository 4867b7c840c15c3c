/*
 * Shows the reasons behind the approved hours for one trainee or one lesson at a time and saves
 * what is shown as CSV or PDF. activate() has to come first: it computes the whole class once into
 * all_, and later choices just filter that list. A change of choice refills shown_ and the grid
 * through render(), and both save buttons write shown_, so the files match the screen.
 */
#include "HoursExplainedScreen.h"
#include "records/RecordKinds.h"

#include "ReportPainter.h"
#include "common/AppState.h"
#include "common/Dialogs.h"
#include "common/Files.h"
#include "common/FormWidgets.h"
#include "common/ScreenHelpers.h"
#include "common/Sql.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace reports;

namespace
{
Dialogs& dialogs()
{
    return *appState().dialogs;
}
} // namespace

HoursExplainedScreen::HoursExplainedScreen(const QString& classKey, const QString& idno, QWidget* parent)
    : QDialog(parent), run_(classKey), firstIdno_(idno)
{
    setObjectName(QStringLiteral("FmHoursExplained"));
    setModal(true);
    setWindowTitle(QStringLiteral("核定時數說明"));
    chooseBy_ = NamedCombo("chooseBy", false, this);
    chooseBy_->addItems({QStringLiteral("學員"), QStringLiteral("課程")});
    whom_ = NamedCombo("whom", false, this);
    auto* top = new QGridLayout;
    top->addWidget(new QLabel(QStringLiteral("說明對象"), this), 0, 0);
    top->addWidget(chooseBy_, 0, 1);
    top->addWidget(new QLabel(QStringLiteral("選擇"), this), 0, 2);
    top->addWidget(whom_, 0, 3);
    top->setColumnStretch(3, 1);
    // activated comes from the user's choice, not from setCurrentIndex(), so choose() can set both
    // boxes and render once.
    connect(chooseBy_, qOverload<int>(&QComboBox::activated), this, [this] {
        fillChoices();
        render();
    });
    connect(whom_, qOverload<int>(&QComboBox::activated), this, [this] { render(); });

    grid_ = new QTableWidget(0, 5, this);
    grid_->setObjectName(QStringLiteral("explanationGrid"));
    grid_->setAccessibleName(QStringLiteral("核定時數說明"));
    grid_->setHorizontalHeaderLabels({QStringLiteral("姓名"), QStringLiteral("日期"), QStringLiteral("課程"),
                                      QStringLiteral("核定時數"), QStringLiteral("說明")});
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->verticalHeader()->hide();
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->setWordWrap(true);

    auto* csv = NamedButton(QStringLiteral("存成 CSV"), "saveCsvButton", this);
    auto* pdf = NamedButton(QStringLiteral("存成 PDF"), "savePdfButton", this);
    auto* close = NamedButton(QStringLiteral("離開"), "closeButton", this);
    connect(csv, &QPushButton::clicked, this, &HoursExplainedScreen::saveCsv);
    connect(pdf, &QPushButton::clicked, this, &HoursExplainedScreen::savePdf);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(csv);
    buttons->addWidget(pdf);
    buttons->addStretch();
    buttons->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(grid_, 1);
    layout->addLayout(buttons);
    NameControlsByLabels(this);
    resize(900, 600);
}

bool HoursExplainedScreen::activate()
{
    // The explaining run needs the folders and state that this sets up; a refused class number
    // ends here before anything is computed.
    const QString error = run_.activate();
    if (!error.isEmpty()) {
        dialogs().error(error);
        return false;
    }
    try {
        all_ = ExplainHours(run_);
    } catch (const DbError& e) {
        dialogs().failure(e);
        return false;
    }
    setWindowTitle(QStringLiteral("核定時數說明  ") + run_.caption());
    choose(true, firstIdno_);
    return true;
}

void HoursExplainedScreen::choose(bool byTrainee, const QString& key)
{
    // Index 0 means trainee and 1 lesson, the order in which the constructor adds the items;
    // fillChoices(), render() and subject() test the same index.
    chooseBy_->setCurrentIndex(byTrainee ? 0 : 1);
    fillChoices();
    // The choices must be filled before the search. A key that isn't found, such as an empty
    // firstIdno_, leaves the box on its first entry.
    const int at = whom_->findData(key);
    if (at >= 0) whom_->setCurrentIndex(at);
    render();
}

void HoursExplainedScreen::fillChoices()
{
    const bool byTrainee = chooseBy_->currentIndex() == 0;
    whom_->clear();
    QStringList seen;
    for (const HoursExplanation& e : all_) {
        const QString key = byTrainee ? e.idno : e.lessonCode;
        // A trainee can have rows for several lessons and a lesson for several trainees, so
        // repeated keys are skipped and the entries stand in order of first appearance.
        if (seen.contains(key)) continue;
        seen << key;
        // The label shows the identity masked, while the item's data holds the full key that
        // render() filters by and choose() searches for.
        whom_->addItem(byTrainee
                           ? e.name + QStringLiteral("  ") + MaskIdentity(e.idno, MaskPurpose::Explanation)
                           : e.lessonCode + QLatin1Char(' ') + e.subject,
                       key);
    }
}

void HoursExplainedScreen::render()
{
    const QString key = whom_->currentData().toString();
    // For a trainee, lessons without records are added with 0 hours; for a lesson just the
    // computed rows appear.
    shown_ = chooseBy_->currentIndex() == 0 ? ExplanationsOfTrainee(run_, all_, key)
                                            : ExplanationsOf(all_, QString(), key);
    grid_->setRowCount(0);
    // A row with three reasons takes three grid lines. Name, date, lesson and hours stand on the
    // first, the hours as 2 / 3 for two approved out of three.
    for (const HoursExplanation& e : shown_)
        for (int i = 0; i < e.reasons.size(); ++i) {
            const int row = grid_->rowCount();
            grid_->insertRow(row);
            const QStringList cells{
                i == 0 ? e.name : QString(), i == 0 ? e.date : QString(),
                i == 0 ? e.lessonCode + QLatin1Char(' ') + e.subject : QString(),
                i == 0 ? QStringLiteral("%1 / %2").arg(e.hours).arg(e.lessonHours) : QString(), e.reasons[i]};
            for (int c = 0; c < cells.size(); ++c)
                grid_->setItem(row, c, new QTableWidgetItem(cells[c]));
        }
    // The order counts: columns get their widths first, then the reason column takes the rest of
    // the viewport but at least 200 pixels, and row heights follow last because wrapping depends
    // on that width.
    grid_->resizeColumnsToContents();
    // The reasons wrap within the window; the other columns keep their width.
    grid_->setColumnWidth(4, qMax(200, grid_->viewport()->width() - grid_->columnViewportPosition(4)));
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->resizeRowsToContents();
}

QString HoursExplainedScreen::title() const
{
    return QStringLiteral("核定時數說明  ") + run_.subjectLabel() + QStringLiteral("  ") +
           whom_->currentText();
}

QString HoursExplainedScreen::subject() const
{
    // The first row is enough, since the rows shown share the chosen trainee or lesson. With
    // nothing shown the file name goes without this part.
    return shown_.isEmpty() ? QString() : ExplanationSubject(shown_.first(), chooseBy_->currentIndex() == 0);
}

bool HoursExplainedScreen::saveCsv()
{
    const ReportOutcome o = SaveExplanationCsv(run_, shown_, subject());
    if (!o.ok) {
        dialogs().error(o.error);
        return false;
    }
    dialogs().message(QStringLiteral("已存檔：") + o.file);
    return true;
}

bool HoursExplainedScreen::savePdf()
{
    const QString folder = ExplanationFolder(run_);
    const QString file =
        folder + QLatin1Char('/') + ExplanationBaseName(run_, subject()) + QStringLiteral(".pdf");
    // The folder is made before writing. Either failure arrives as text, and an empty text means
    // the file was written.
    QString error = ForceFolder(folder) ? WriteReportPdf(ExplanationReport(title(), shown_), file)
                                        : QStringLiteral("無法寫入檔案：") + file;
    if (!error.isEmpty()) {
        dialogs().error(error);
        return false;
    }
    dialogs().message(QStringLiteral("已存檔：") + file);
    return true;
}
