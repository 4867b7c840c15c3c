#pragma once
#include "HoursExplained.h"

#include <QDialog>

class QComboBox;
class QTableWidget;

// "核定時數說明": the approved hours of a chosen trainee (every lesson) or lesson (every trainee)
// with their reasons, saved as CSV and as PDF.
class HoursExplainedScreen : public QDialog
{
    Q_OBJECT
public:
    // `idno`: the trainee to show first (the identity the records carry), empty for the first one.
    HoursExplainedScreen(const QString& classKey, const QString& idno, QWidget* parent = nullptr);

    // Computes the explanation of the class; false when the class cannot be read (told).
    bool activate();
    // "學員" or "課程", and the trainee's identity or the lesson code.
    void choose(bool byTrainee, const QString& key);
    const QList<reports::HoursExplanation>& shown() const { return shown_; }
    bool saveCsv();
    // What the files shown explain, for their names (ExplanationSubject).
    QString subject() const;
    bool savePdf();

private:
    void fillChoices();
    void render();
    QString title() const;

    reports::ReportRun run_;
    QString firstIdno_;
    QList<reports::HoursExplanation> all_, shown_;
    QComboBox* chooseBy_;
    QComboBox* whom_;
    QTableWidget* grid_;
};
