#pragma once
// "核定時數說明": the approved hours of every trainee and lesson with their reasons in words,
// from the same computation that stores the hours (an explaining run of it). Nothing of the
// agency's files or tables changes; the explanation files go into a folder of their own unless the
// setting 核定時數說明併入送件 asks for the class's work folder (and so the evidence package).
#include "BandedReport.h"
#include "ReportRun.h"

namespace reports
{

struct HoursExplanation {
    QString idno, name, date, lessonCode, subject; // date: ROC "yyymmdd"
    int lessonHours = 0, hours = 0;                // hours: the approved figure, as stored
    QStringList reasons;                           // in order, ending with the result
};

// Every row of the class's hours with its reasons and the registrant's name. Throws DbError.
QList<HoursExplanation> ExplainHours(ReportRun& run);
// The rows of one trainee (identity as the records carry it) or of one lesson code; an empty
// filter takes every row.
QList<HoursExplanation> ExplanationsOf(const QList<HoursExplanation>& rows, const QString& idno,
                                       const QString& lessonCode);
// One trainee's rows for every lesson of the class, by date and start: a lesson without any of the
// trainee's records is there too, with 0 hours and why.
QList<HoursExplanation> ExplanationsOfTrainee(const ReportRun& run, const QList<HoursExplanation>& rows,
                                              const QString& idno);

// The CSV table: one line per reason.
CsvTable ExplanationTable(const QString& classNo, const QList<HoursExplanation>& rows);
// The printable explanation: a title band with the class and what was chosen, one band per reason.
BandedReport ExplanationReport(const QString& title, const QList<HoursExplanation>& rows);

// The folder and base name of the explanation files of the run: "N_HoursExplained", followed by
// what they explain ("_王小明_56789" for a trainee, "_0001_0900" for a lesson), so that one
// trainee's or lesson's file never replaces another's.
QString ExplanationFolder(const ReportRun& run);
QString ExplanationBaseName(const ReportRun& run, const QString& subject = QString());
// The part of the file name for what is explained: the trainee's name and the last five of the
// identity, or the lesson's code; characters a file name may not hold become "_".
QString ExplanationSubject(const HoursExplanation& e, bool byTrainee);
// Writes the CSV (and its spreadsheet copy); the outcome names the file or says what failed.
ReportOutcome SaveExplanationCsv(const ReportRun& run, const QList<HoursExplanation>& rows,
                                 const QString& subject = QString());

} // namespace reports
