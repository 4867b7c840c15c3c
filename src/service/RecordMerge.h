#pragma once
// Check-in records of a class downloaded from the web service, merged into the local records:
// a record already here (same IDNO, IOTYPE, IODATE, IOTIME and DOOR) is overwritten, a new one
// added, and missing photographs are copied into the class's photo folder.
#include <QString>
#include <QStringList>

// The folders and files of one class's download below the photograph folder `img`.
struct RecordDownload {
    QString downloadDir; // img/download
    QString zip;         // img/download/N.zip
    QString extractDir;  // img/download/N
    QString recordFile;  // img/download/N/N.csv
    QString downloadPic; // img/download/N/PIC
    QString classPic;    // img/N/PIC
};
// Every member is empty for a class number that may not name a folder.
RecordDownload RecordDownloadOf(const QString& img, const QString& classNo);

// The values of one line: separated by ",", a value may be enclosed in double quotes (a doubled
// quote inside stands for one).
QStringList SplitCsvLine(const QString& line);

struct MergeOutcome {
    int count = 0; // records written
    QString error; // why the merge stopped (the rows before stay); empty when it ran through
    int copiedPhotos = 0;
    int otherClass = 0; // rows of another class, left out
};
// Merges the record file (UTF-8, with or without a byte-order mark; the first line is a header).
// A line with fewer than 13 values or a value too long for its column stops the merge with a
// message naming the line; the lines before it stay merged (one transaction, committed up to
// there). `classKey` names the photographs.
MergeOutcome MergeRecordFile(const QString& recordFile, const QString& classKey, const QString& downloadPic,
                             const QString& classPic);

// The texts of the end of a merge, in order: the count, and "無資料匯入" when nothing was merged.
QStringList MergeMessages(const MergeOutcome& outcome);
