#pragma once
// The settings editor's rules: the station settings with the editor's defaults, saving them in
// their order with the fixed values, and making the folders and the first working database.
#include <QString>
#include <QStringList>

struct StationSetup {
    QString companyName, companyId, commission, computerNo;
    QString databaseFolder, backupFolder, imageFolder, lifelongFolder;
    bool photosByClass = true; // "影像子目錄分類依據" = "課程編號"
    QString classNoLength, minutesBefore, minutesAfter, breakLimit, autoSwitch;
    QString tolerance, minimumMinutes; // shown only (sys_ini)
    QString periods[6];                // morning in/out, afternoon in/out, evening in/out: "HHMM"
    QString rollCallLimit;
    bool keyboard = true, screen = true;
    QString storageKind, inputKind, displayKind;
    bool successSound = true;
    bool photographs = false; // "簽到拍照": saved as it stands (a station without a camera keeps it off)
    bool lockedDesk = false;  // "簽到專用模式"
    bool faceCheck = true;    // "相片人臉檢查": each photograph checked for one whole face
    QString compression, cameraNo, operatingSystem, serviceUrl, updateUrl;
    // The card reader: the gap limit of its keys, its prefix characters, its last key ("Enter", "Tab").
    QString readerGapMs, readerPrefix, readerEnd;
    // The card-reader settings the editor does not show but writes back as read.
    QString comPort, baudRate, cardLength, cardContentKind, registryName;
};

// The settings as they are in force: the file's values, else their declared defaults.
StationSetup ReadStationSetup();
// The keys of the editor's fields that are the machine's (shown read only to a clerk of a
// packaged installation).
QStringList MachineKeysOfSetup();
// Checks the station number ("電腦編號長度只能2碼") and the identity storage kind (kept while
// records of today or of a class running today are stored under it), and writes the keys whose
// value differs from `before`, nothing else; returns the refusal, empty when saved. The
// administration password is never touched.
QString SaveStationSetup(const StationSetup& before, const StationSetup& s);
// "新增以下目錄與Presvo.mdb": the four folders and, when missing, the working database from the
// template. "目錄新增完畢" when all are there; otherwise what could not be made, and false.
struct FoldersMade {
    bool ok = false;
    QString text;
};
FoldersMade CreateFoldersAndDatabase(const StationSetup& s);
