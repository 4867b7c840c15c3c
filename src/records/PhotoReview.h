#pragma once
// The review wall of a class: each trainee's check-in photographs side by side in time order,
// trainees with a photograph the face check flagged first; a clerk marks a photograph "本人" or
// "存疑" with a note, each mark an audit row of the record (the last one counts).
#include "RecordChanges.h"

#include <QList>
#include <QSet>
#include <QString>

struct ReviewPhoto {
    int rid = 0;
    QString lessonKey, date, time, ioType, file; // file: the photograph, empty when there is none
    QString faceCheck;                           // PhotoCheck's code
    QString mark, note;                          // the last review: "本人", "存疑" or empty
    bool flagged() const { return !faceCheck.isEmpty() && faceCheck != QLatin1String("1"); }
};

struct ReviewTrainee {
    QString name, shown, identity;
    QList<ReviewPhoto> photos; // by date and time
    bool flagged = false;      // a photograph of theirs was flagged
};

// The class's trainees with their records' photographs, those with a flagged photograph first.
// Throws DbError.
QList<ReviewTrainee> ReviewWallOf(const QString& classKey, const QString& identityColumn);

struct ReviewCounts {
    int flagged = 0, confirmed = 0, doubtful = 0;
};
// Of the class number's records: photographs the face check flagged, and the last marks.
// Throws DbError.
ReviewCounts ReviewCountsOf(const QString& classNo);
// The confirmed and doubtful counts of audit rows (a class's trail as the evidence carries it):
// the last mark of each record counts.
ReviewCounts ReviewMarksOf(const QList<RecordAudit>& trail);
// "photographs: 3 flagged, 12 confirmed 本人, 1 doubtful 存疑" for the evidence manifest.
QString ReviewCountsLine(const ReviewCounts& c);

// The identities whose record of the day (ROC "yyymmdd") under the key (a record key, or its start:
// a lesson's, or a class number's for a class without lessons) was last marked "存疑": the sheets
// mark them. Throws DbError.
QSet<QString> DoubtfulIdentities(const QString& lessonKey, const QString& rocDay);
