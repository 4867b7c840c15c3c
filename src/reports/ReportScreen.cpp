/*
 * Shows the dark dialog that makes the attendance sheets of one class and opens its related
 * screens. The caller constructs it, then calls activate, which loads the class into run_ and
 * fills the labels; the dialog is ready to be shown after a true result. A sheet button goes
 * through runSheet: choose a lesson, let run_ compute the data, lay it out, preview it and write
 * the PDF. The buttons and labels read the class from run_, while setBusy and progress keep the
 * window painted during work that blocks the event loop.
 */
#include "ReportScreen.h"
#include "BoardWindow.h"

#include "help/HelpScreen.h"
#include "records/ReviewWall.h"

#include "common/AppState.h"
#include "common/Dialogs.h"
#include "common/Files.h"
#include "common/FormWidgets.h"
#include "common/ScreenHelpers.h"
#include "reports/HoursExplainedScreen.h"
#include "reports/ReportPainter.h"
#include "schedule/LessonPicker.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{
// The application state must hold a dialogs object before this screen reports anything, because
// the pointer is followed without a test.
Dialogs& dialogs()
{
    return *appState().dialogs;
}
} // namespace

ReportScreen::ReportScreen(const QString& classKey, const QString& sheetSuffix, QWidget* parent)
    : QDialog(parent), run_(classKey), sheetSuffix_(sheetSuffix)
{
    setObjectName(QStringLiteral("FmReport"));
    setModal(true);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);

    QFont script(QStringLiteral("標楷體"), 20);
    subject_ = new QLabel(this);
    subject_->setObjectName(QStringLiteral("subjectLabel"));
    dates_ = new QLabel(this);
    dates_->setObjectName(QStringLiteral("dateLabel"));
    for (QLabel* l : {subject_, dates_}) {
        l->setFont(script);
        l->setWordWrap(true);
    }
    // Qt moves the keyboard focus in the order of construction: these buttons, then close, then
    // help, although the layout puts help above close.
    const QList<QPushButton*> buttons = sheetButtons() + classButtons();
    auto* close = NamedButton(QStringLiteral("結束"), "closeButton", this);
    close->setMinimumHeight(48);
    // The button goes to reject, as Escape does, so both ways out save the geometry and close the
    // run.
    connect(close, &QPushButton::clicked, this, &ReportScreen::reject);
    buildProgressPanel();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(subject_);
    layout->addWidget(dates_);
    layout->addStretch();
    for (QPushButton* b : buttons)
        layout->addWidget(b);
    layout->addStretch();
    layout->addWidget(progressPanel_);
    layout->addStretch();
    auto* help = NamedButton(QStringLiteral("說明"), "helpButton", this);
    connect(help, &QPushButton::clicked, this,
            [this] { ShowHelp(QStringLiteral("列印作業"), QStringLiteral("列印作業"), this); });
    layout->addWidget(help);
    layout->addWidget(close);
}

// The three sheets' buttons.
QList<QPushButton*> ReportScreen::sheetButtons()
{
    const struct {
        reports::SheetKind kind;
        const char* name;
        bool (ReportScreen::*press)();
    } sheets[] = {{reports::SheetKind::Photo, "photoSheetButton", &ReportScreen::BitBtn6Click},
                  {reports::SheetKind::Simple, "simpleSheetButton", &ReportScreen::BitBtn7Click},
                  {reports::SheetKind::RollCall, "rollCallSheetButton", &ReportScreen::BitBtn9Click}};
    QList<QPushButton*> out;
    for (const auto& sheet : sheets) {
        auto* b = NamedButton(reports::SheetTitle(sheet.kind), sheet.name, this);
        b->setFont(QFont(QStringLiteral("標楷體"), 16));
        b->setMinimumHeight(56);
        // The member pointer is copied into the lambda because the table is local and gone once
        // this method returns.
        connect(b, &QPushButton::clicked, this, [this, press = sheet.press] { (this->*press)(); });
        out << b;
    }
    return out;
}

// The class's other screens: the hours explanation, the board, the photograph review.
QList<QPushButton*> ReportScreen::classButtons()
{
    const auto button = [this](const QString& caption, const char* name, const std::function<void()>& open) {
        auto* b = NamedButton(caption, name, this);
        b->setFont(QFont(QStringLiteral("標楷體"), 16));
        b->setMinimumHeight(48);
        connect(b, &QPushButton::clicked, this, open);
        return b;
    };
    return {button(QStringLiteral("核定時數說明"), "hoursExplainedButton",
                   [this] {
                       // The class key is read from run_ at the press, not captured when the
                       // button is built. exec blocks until the screen closes, so it can live on
                       // the stack.
                       HoursExplainedScreen screen(run_.state().data.classKey, QString(), this);
                       if (screen.activate()) screen.exec();
                   }),
            button(QStringLiteral("出席看板與到場曲線"), "boardButton",
                   [this] { OpenBoardWindow(run_.state().data.classKey, this); }),
            button(QStringLiteral("相片審查"), "reviewButton", [this] {
                ReviewWall wall(run_.state().data.classKey, this);
                if (wall.activate()) wall.exec();
            })};
}

// "資料處理中" with its bar, hidden until a run shows it.
void ReportScreen::buildProgressPanel()
{
    // Must run before the constructor fills its layout, which takes progressPanel_.
    progressPanel_ = new QFrame(this);
    progressPanel_->setObjectName(QStringLiteral("progressPanel"));
    progressPanel_->setFrameShape(QFrame::Box);
    progressPanel_->setAutoFillBackground(true);
    // The panel needs its own palette, or its text would inherit the dialog's white on this light
    // yellow ground.
    QPalette panel = progressPanel_->palette();
    panel.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xE1));
    panel.setColor(QPalette::WindowText, Qt::black);
    progressPanel_->setPalette(panel);
    auto* busyText = new QLabel(QStringLiteral("資料處理中"), progressPanel_);
    busyText->setAlignment(Qt::AlignCenter);
    progressBar_ = new QProgressBar(progressPanel_);
    progressBar_->setObjectName(QStringLiteral("progressBar"));
    auto* panelLayout = new QVBoxLayout(progressPanel_);
    panelLayout->addWidget(busyText);
    panelLayout->addWidget(progressBar_);
    progressPanel_->hide();
}

// The labels are set from run_ even when the activation failed, and the error is shown last. After
// false the dialog should not be executed.
bool ReportScreen::activate()
{
    setWindowTitle(run_.caption());
    const QString error = run_.activate();
    subject_->setText(run_.subjectLabel());
    dates_->setText(run_.dateLabel());
    RestoreWindowGeometry(this, 0, 0, 600, 630);
    if (error.isEmpty()) return true;
    dialogs().error(error);
    return false;
}

// The geometry is saved while the window is still open, before QDialog::reject hides it.
// run_.close clears the class start date, so the screen must be activated again before another
// use.
void ReportScreen::reject()
{
    SaveWindowGeometry(this);
    run_.close();
    QDialog::reject();
}

bool ReportScreen::told(const reports::ReportOutcome& o)
{
    if (!o.ok) dialogs().error(o.error);
    return o.ok;
}

// A run calls this in pairs, true before the work and false before it shows a message or returns.
// Disabling the dialog and holding back user input keep a second run from starting inside the
// first; processEvents lets the panel appear before the blocking work begins.
void ReportScreen::setBusy(bool busy)
{
    progressBar_->setValue(0);
    progressPanel_->setVisible(busy);
    setEnabled(!busy);
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// The returned function holds this dialog's pointer, so it must not outlive the dialog.
reports::Progress ReportScreen::progress()
{
    return [this](int done, int total) {
        // The maximum is set before the value, which QProgressBar ignores outside its range. It is
        // at least 1 because a range of 0 to 0 means the endless busy display: a total of 0 gives
        // an empty bar.
        progressBar_->setMaximum(std::max(total, 1));
        progressBar_->setValue(done);
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
}

bool ReportScreen::BitBtn6Click()
{
    return runSheet(reports::SheetKind::Photo);
}

bool ReportScreen::BitBtn7Click()
{
    return runSheet(reports::SheetKind::Simple);
}

bool ReportScreen::BitBtn9Click()
{
    return runSheet(reports::SheetKind::RollCall);
}

bool ReportScreen::runSheet(reports::SheetKind kind)
{
    // Replaces the suffix given to the constructor, even when the picker is cancelled afterwards.
    sheetSuffix_ = reports::SheetSuffix(kind);
    LessonPick pick;
    if (run_.hasLessons()) {
        const reports::ClassFacts& c = run_.state().data.facts;
        LessonPicker picker(this);
        picker.activate(run_.state().data.classKey, c.dateStart, c.dateEnd);
        // An accepted picker without a chosen lesson counts as cancelled.
        if (picker.exec() != QDialog::Accepted || !picker.pick().chosen) return false;
        pick = picker.pick();
    }
    setBusy(true);
    const reports::SheetOutcome o = run_.BuildSheetData(kind, pick, progress());
    setBusy(false);
    if (!o.ok) {
        // A failure without a text ends quietly, with false as its sole sign.
        if (!o.error.isEmpty()) dialogs().error(o.error);
        return false;
    }
    // The preview comes before the file is written, so a PDF that fails can still have been seen
    // on the screen.
    const reports::BandedReport report = reports::SheetLayout(o.data);
    if (appState().preview) appState().preview->show(report, this);
    QString error;
    setBusy(true);
    progressBar_->setRange(0, 0); // writing the file: busy, without steps to count
    if (!ForceFolder(run_.pdfFolder()))
        error = QStringLiteral("無法建立資料夾：") + run_.pdfFolder();
    else
        error = reports::WriteReportPdf(report, o.data.pdfFile);
    // Back to a range with an end, so the next run does not start with the endless display.
    progressBar_->setRange(0, 1);
    setBusy(false);
    if (error.isEmpty()) return true;
    dialogs().error(error);
    return false;
}
