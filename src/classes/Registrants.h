#pragma once
// The registration data editor's rules: the registrants of the class in hand with the times they
// came, the query, the hand check-in, the new row, deleting what a query found, and the captions of
// the code table. No widgets.
#include "common/FieldTypes.h"
#include "common/RecordEditor.h"
#include "common/Sql.h"

#include <QDateTime>
#include <QHash>

struct SealedChange;

struct RegistrantRow {
    int RID = 0;
    QString NAME, ID, IDNO, TEL, Mobile, eMail, Address, ZIP, LINE, JOBTYPE, GHour, Score, CR_TYPE, CR_DATE,
        INDEX_KEY, Remark;
};
const FieldTable<RegistrantRow>& RegistrantFields();

// A new registrant of the class: kind "講師", entered "逐筆" today.
RegistrantRow NewRegistrant(const QString& classKey, const QDate& today);

// The first grid column by the class's SignType: the check-in (簽到) unless the class has no
// morning check-in and check-out; then the evening check-in (晚到) when it has one, else the
// afternoon check-in (午到).
struct FirstColumn {
    QString field; // "CalIoTime", "CalIoTime5" or "CalIoTime3"
    QString title;
};
FirstColumn FirstCheckInColumn(const QString& signType);
// The check-in kinds (SignType) of the class.
QString ClassSignType(const QString& classKey);

// The grid's fields in column order (the first is replaced by FirstCheckInColumn's field), then
// the hidden ones.
QStringList RegistrantGridFields();

struct RegistrantQuery {
    QString name, tel, mobile, hours;
    QString identity;    // free text: ID contains it
    QString classKey;    // the hidden class key box: INDEX_KEY begins with it
    QString checkInDate; // ROC "yyymmdd": CalIoTime only for a check-in of that date
};
// "from Booking where …" of the query boxes, values bound.
SqlText RegistrantWhere(const RegistrantQuery& q);

// The registrants of the condition by CR_DATE (or `order`), with the times of their records in the
// class (records whose lesson key begins with the class number): the grid's rows, by
// RegistrantGridFields(). Throws DbError.
GridRows QueryRegistrants(const SqlText& where, const QString& classKey, const QString& checkInDate,
                          const QString& order = QString());

// The hand check-in of one registrant (a double click on an empty check-in time): a "VID" number
// for a registrant without identity number, then a check-in record "IT" now, unless the class has a
// check-in of that person already. `recorded` says whether a record was written. Throws DbError.
struct HandCheckIn {
    bool recorded = false;
    QString newId; // the VID number given, if any
};
// The record is filed under the lesson key the station uses at that moment (see HandCheckInKey).
// A sent (sealed) class needs `authority` (InsertRecordAudited).
HandCheckIn RecordHandCheckIn(const QString& classKey, int bookingRid, const QString& stationNo,
                              const QDateTime& now, const QString& lessonInHand = QString(),
                              const SealedChange* authority = nullptr);
// The key a hand check-in is filed under: the station's lesson in hand (a lesson key of the
// class), else the lesson of today whose span holds the time (with the station's minutes before
// and after), else the nearest lesson of today, else the nearest lesson of the class; the class
// key only for a class without lessons. Throws DbError.
QString HandCheckInKey(const QString& classKey, const QString& lessonInHand, const QDateTime& now);

// A national identity number (a letter and nine digits) whose check digit does not add up. Other
// forms (VID numbers, older residents' numbers) are not judged.
bool IdentityCheckDigitWrong(const QString& id);

// "全刪": deletes the registrants of the last query's condition; returns how many. Throws DbError.
int DeleteRegistrants(const SqlText& where);

// The distinct registrant kinds of the class.
QStringList JobTypesOf(const QString& classKey);

// Captions and visibility of the fields from the code table category 'PSPN_DBGRID1': the caption
// (empty: keep the design caption) and whether the box shows (MARK as a number 0 or more).
FieldCaption RegistrantFieldCaption(const QString& field);
