#pragma once
// The vocabulary of a check-in record that the station, the records browser, the reports and the
// exchange share: the names of IO types and ways, the identity a record stores for a registrant,
// and where a record's photograph lies.
#include <QList>
#include <QPair>
#include <QString>

// "簽到", "簽退", "午到", "午退", "晚到", "晚退", "點名" for "0"–"5" and "9"; "@@@" for any other.
QString VioTypec(const QString& ioType);
// The same name, empty for a type without one.
QString IoTypeName(const QString& ioType);
// The ways a record is made, each once: "SR" 感應 (a card reader), "SC" 螢幕 (the keypad), "KB"
// 鍵盤 (typed), "IT" 學員畫面 (by hand in the registration editor).
const QList<QPair<QString, QString>>& IoWays();
// The way's name, empty for any other way.
QString IoWayName(const QString& ioWay);

// The IDNO caption of the personal-data titles.
QString IdnoCaption();
// The Booking column whose value a check-in record stores as identity, for the storage kind.
QString SaveColumnFor(const QString& storageKind, const QString& idnoCaption);
// The station settings that the readers of records share, each read here with its default: the
// kind of identity stored ("簽到退識別儲存種類", by default the IDNO caption) and whether check-ins
// are photographed ("簽到拍照", by default not).
QString StorageKindSetting(const QString& idnoCaption);
bool PhotoSwitchSetting();
// The column of Booking that check-in records store as identity ("ID" or "IDNO").
QString RecordIdentityColumn();
// The identity that a registrant's records carry, for that column.
QString RegistrantIdentity(const QString& column, const QString& id, const QString& idno);
// The same identity as an expression over Booking's columns, for statements.
QString RegistrantIdentitySql(const QString& column);

// The photograph sub-folder by the rule ("課程編號", "年月", or the previous one kept).
QString PhotoSubPath(const QString& rule, const QString& classKey, const QString& rocToday,
                     const QString& previous);
// The photograph of a record by the station's naming, or "unSign.jpg" of the program folder
// when there is none.
QString RecordPhotoFile(const QString& classKey, const QString& idno, const QString& ioDate,
                        const QString& ioTime, const QString& ioType, const QString& ioWay);

// Where an identity is shown: on a screen, on a printed sheet, in the hours explanation, in an
// exported file.
enum class MaskPurpose { Screen, Sheet, Explanation, Export };
// An identity as the system shows it, never whole: blanks around it dropped, then five characters
// or fewer (a typed tail, a short number) as they stand, a longer one as "*****" and its
// characters 6 to 10. A sheet names a teacher ("講師") in place of the stars.
QString MaskIdentity(const QString& identity, MaskPurpose purpose = MaskPurpose::Screen,
                     const QString& jobType = QString());
