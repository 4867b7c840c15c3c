#pragma once
#include "StationState.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>

// The outcome of one identity at the station, for the window to render.
struct CheckInOutcome {
    enum class Kind {
        Message,  // a precondition failed, or automatic mode found both check-ins: message box only
        PickList, // several registrants match: choose one (name, ID), then record that ID
        Refused,  // no such registrant: error label and error sound
        Recorded, // a new row was stored
        Duplicate // the identity was already recorded: no new row
    };
    Kind kind = Kind::Message;
    QString message;                         // Message: the box text; Refused: the error label
    QList<QPair<QString, QString>> pickList; // PickList: name and ID, by name
    QString sound;                           // file name of the sound, empty for none
    bool playSound = false;                  // false: a success sound while the sound switch is off
    QString rowText;                         // Recorded/Duplicate: the recent panel's new row
    QString savedId;                         // hint of the new row
    int recordRid = 0;    // the record the new row stands for (the first one of a duplicate)
    QString photoPath;    // the photograph written by this check-in, empty when none
    QString photoError;   // the photograph could not be written (the record stands)
    int counterType = -1; // the IO type whose counter rose
    QString name;         // Recorded/Duplicate: the registrant's name
    QString ioType;       // Recorded/Duplicate: the type stored
    QString time;         // Recorded: the time stored; Duplicate: the first record's ("HH:MM")
    // Recorded: the stored record's lesson key, day ("yyymmdd"), time ("HHMMSS") and way.
    QString storedIndexKey, storedDate, storedTime, storedWay;
};

// Hands the current camera frame as JPEG of the given quality; empty when no frame has arrived.
using FrameGrabber = std::function<QByteArray(int quality)>;

// Records one identity (the recording of the station), with the IO way "KB" or "SC".
// Database errors reach the caller as DbError; rows stored before stay stored.
// The server's pick list of a partial identity ("o_picks": a JSON array of [name, identity]);
// whatever else it holds is left out.
QList<QPair<QString, QString>> PickListOf(const QByteArray& json);

CheckInOutcome PresvoOK(StationState& st, const QString& cardNo, const QString& ioWay,
                        const FrameGrabber& grab);

// A name (or part of one) typed at the desk: the class's registrants whose names hold it, as the
// pick list (name with the last five of the ID, and the ID), or the refusal "(name)無此姓名".
CheckInOutcome FindByName(const StationState& st, const QString& name);

// Helpers of the recording, by the names the station uses.
QString get_codes(const QString& lessonText);
QString get_FieldType(const QString& displayKind);
// The registrant columns the display kind shows (joined by ":"), named by the code table.
QStringList DisplayColumns(const QString& displayKind);
QString DisplayExpression(const QStringList& columns);
// The class's registrant of a resolved ID number, read once for the whole check-in: its name,
// its number, and the value the display kind shows (from the person's first row of any class).
struct DeskRegistrant {
    bool found = false;
    QString id, name, idno, shown;
};
DeskRegistrant ReadDeskRegistrant(const StationState& st, const QString& cardNo);
// The registrant's name in the class; false when there is none (the error text is then set).
bool GetIDName(const DeskRegistrant& r, const QString& cardNo, QString* name, QString* errorText);
QString GetSaveId(const StationState& st, const QString& cardNo, const DeskRegistrant& r);
QString GetShowId(const StationState& st, const QString& cardNo, const DeskRegistrant& r);
// Whether the shown identity reads the registrant's columns (else it is cut from the ID number);
// ShowIdOf cuts the shown text from what was read.
bool ShowIdReadsRegistrant(const StationState& st);
QString ShowIdOf(const StationState& st, const QString& cardNo, const QString& registrantValue);

// Photographs: the sub-folder by the rule and the file name of a record's photograph.
QString PhotoFileName(const StationState& st, const QString& savedId, const QString& date,
                      const QString& time, const QString& ioType, const QString& ioWay);
// Writes the frame for the record; returns the file written, or empty (no frame, no photograph).
// A frame that cannot be written (full disk, no permission) sets `error` to the desk's message.
QString TakePhotograph(StationState& st, const FrameGrabber& grab, const QString& savedId,
                       const QString& date, const QString& time, const QString& ioType, const QString& ioWay,
                       QString* error = nullptr);
// A record's photograph taken again: the new frame replaces the file whole. Returns the desk's
// message, empty when written.
QString RetakePhotograph(const QString& path, const QByteArray& jpeg);
// The desk's message for a photograph that could not be written into the folder.
QString PhotoWriteMessage(const QString& folder);
