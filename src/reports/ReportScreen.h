#pragma once
#include "ReportRun.h"

#include <QDialog>
#include <QList>

class QPushButton;

class QLabel;
class QProgressBar;
class QFrame;

// The report screen "送署查核資料" of the class in hand: its name and dates, the three attendance
// sheets, the close button and the progress of a run. Its exports have no visible button: the
// evidence submission presses them.
class ReportScreen : public QDialog
{
    Q_OBJECT
public:
    // sheetSuffix names the sheet files of the run (empty from the class editor).
    explicit ReportScreen(const QString& classKey, const QString& sheetSuffix = QString(),
                          QWidget* parent = nullptr);

    // Activation: the class facts, settings, windows and folders; the labels and the geometry.
    // Returns false when the class cannot be read (the database's message is shown).
    bool activate();
    reports::ReportRun& run() { return run_; }
    QString sheetSuffix() const { return sheetSuffix_; }

    // "講習課程簽到單(照片)", "講習課程簽到單(簡式)", "講習課程簽到單(點名)": the sheet of a lesson
    // chosen with the lesson picker, shown in the preview and saved as PDF. False when nothing was
    // saved (the picker cancelled, or a failure that was shown).
    bool BitBtn6Click();
    bool BitBtn7Click();
    bool BitBtn9Click();
    // The PDF file of the last sheet.
    QString sheetPdfFile() const { return run_.sheetPdfFile(); }

    void reject() override;

private:
    QList<QPushButton*> sheetButtons();
    QList<QPushButton*> classButtons();
    void buildProgressPanel();
    bool runSheet(reports::SheetKind kind);
    bool told(const reports::ReportOutcome& o);
    reports::Progress progress();
    void setBusy(bool busy);

    reports::ReportRun run_;
    QString sheetSuffix_;
    QLabel* subject_;
    QLabel* dates_;
    QFrame* progressPanel_;
    QProgressBar* progressBar_;
};
