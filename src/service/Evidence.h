#pragma once
// The evidence of a class for the agency: the folders and files of the package, the clock-log
// check, the record package, the manifest that lets anyone prove the package unchanged, and its
// verification. No widgets and no network: the class editor's operations call these.
#include <QString>
#include <QStringList>

// The class's audit trail in the work folder: N followed by this.
inline const QString kAuditTrailSuffix = QStringLiteral("_AuditTrail.txt");

// The folders and files of class number N below the image folder Img.
struct EvidencePaths {
    QString classNo;
    QString workFolder;   // Img/N
    QString zipFolder;    // Img/ZIP
    QString evidenceZip;  // Img/ZIP/N.zip
    QString uploadFolder; // Img/upperload
    QString recordFolder; // Img/upperload/N, only while the record package is built
    QString recordZip;    // Img/upperload/N.zip
    QString photoFolder;  // Img/N/PIC
    QString timeErrFile;  // Img/N/N_TimeErr.txt
    QString manifestFile; // Img/N/N_Manifest.txt
    // False for a class number that may not name a folder: every path is then empty.
    bool ok() const { return !workFolder.isEmpty(); }
};
EvidencePaths EvidencePathsOf(const QString& imageFolder, const QString& classNo);

// Which operation started the current upload, and so which file the upload sends.
enum class UploadMarker { None, Send, Records, RollCall };
// The evidence package for the send, the record package for the record upload, the sheet's PDF
// for the roll-call upload.
QString UploadFileFor(UploadMarker marker, const EvidencePaths& paths, const QString& rollCallPdf);

// The clock-log check of a class starting on classStart ("YYYY/MM/DD"): when the log of the time
// checks since that day goes backwards, writes N_TimeErr.txt (UTF-8) and returns true. Returns
// false when the log only grows (no file). `error` receives a failure to write the file.
// Throws DbError.
bool CheckClockLog(const QString& classStart, const QString& file, QString* error = nullptr);

// The lines of the record package's CSV (header and one line per record of the class number, by
// record number): the station number first, texts trimmed, integers as nine digits.
QStringList RecordPackageLines(const QString& classNo, const QString& stationNo);

// The record package of the class: its CSV and the photographs of its records ("Pic"), zipped and
// the temporary folder removed. `count` is the number of records; with none nothing is written.
struct RecordPackage {
    int count = 0;
    QString csvFile; // where the CSV was written (in the temporary folder)
    QString error;   // the text for the user; empty on success
};
RecordPackage BuildRecordPackage(const EvidencePaths& paths, const QString& classKey,
                                 const QString& stationNo);

// Writes N_Manifest.txt into the work folder: the path, size and SHA-256 of every other file of
// the folder, and a summary of the class's records. Returns the text for the user, empty on
// success. Throws DbError.
QString WriteEvidenceManifest(const EvidencePaths& paths);

// Packs the work folder into Img/ZIP/N.zip (names relative to the work folder). The new package
// is built beside the earlier one, which stays until the new one is whole and on the disk; a
// failed pack leaves the earlier one as it was. Returns the text for the user, empty on success.
QString PackEvidence(const EvidencePaths& paths);

// Checks a package against the manifest it carries: one line per file missing, added or changed,
// or "OK" when none is.
// "OK" proves that the package agrees with its own manifest and with its own record file: every
// file listed is there unchanged, none is added, there is one manifest, and the record summary
// (records per station, records without a time check, first and last record) is what the record
// file gives. It does not prove who made the package. Entry names are printed escaped.
struct EvidenceCheck {
    bool ok = false;      // the package agrees with its own manifest, record file and trail
    bool trusted = false; // and is signed by one of the trusted venue keys
    QStringList lines;
};
// `trustedKeys`: the venues' public keys the checker trusts (VenueKeysFromText).
EvidenceCheck VerifyEvidence(const QString& zipFile, const QList<QByteArray>& trustedKeys = {});
// The record summary of the manifest, recomputed from a record file (N.csv) of the package.
QStringList RecordSummaryOf(const QByteArray& recordFile);

// "簽到資料註記到人員基本資料": personnel records of everyone with a record of the class get
// STATUS "A". Returns the number of personnel records marked. Throws DbError.
int MarkPersonnelRecords(const QString& courseId);
