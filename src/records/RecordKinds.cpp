/*
 * Gives the names of record codes and works out which identity a record carries and where its
 * photograph lies. The storage kind setting and the IDNO caption together choose the Booking
 * column; RegistrantIdentity and its SQL counterpart then take the identity from that column, with
 * the ID number as fallback. The photograph's path is put together from the sub-folder rule and
 * the record's own fields.
 */
#include "RecordKinds.h"

#include "common/AppState.h"
#include "common/Files.h"
#include "common/IniFile.h"
#include "common/Settings.h"
#include "common/Sql.h"
#include "data/ClassKey.h"
#include "data/DataModule.h"

#include <QFileInfo>
#include <QList>
#include <QPair>

QString VioTypec(const QString& ioType)
{
    static const QList<QPair<QString, QString>> names{
        {QStringLiteral("0"), QStringLiteral("簽到")}, {QStringLiteral("1"), QStringLiteral("簽退")},
        {QStringLiteral("2"), QStringLiteral("午到")}, {QStringLiteral("3"), QStringLiteral("午退")},
        {QStringLiteral("4"), QStringLiteral("晚到")}, {QStringLiteral("5"), QStringLiteral("晚退")},
        {QStringLiteral("9"), QStringLiteral("點名")}};
    for (const auto& [code, name] : names)
        if (code == ioType) return name;
    // IoTypeName and the audit wording compare with this exact text to recognise a type without a
    // name, so it must change in all of them together.
    return QStringLiteral("@@@");
}

// The year and month are the first five digits of the ROC date: "1130520" gives "11305". An
// unknown rule returns `previous` as it came.
QString PhotoSubPath(const QString& rule, const QString& classKey, const QString& rocToday,
                     const QString& previous)
{
    if (rule == QStringLiteral("課程編號")) {
        const QString classNo = ClassKey(classKey).classNumber();
        // A class number that may not name a folder keeps the photographs by year and month.
        if (!IsPlainClassNumber(classNo)) return rocToday.left(5);
        return classNo + QStringLiteral("/PIC");
    }
    if (rule == QStringLiteral("年月")) return rocToday.left(5);
    return previous;
}

QString IdnoCaption()
{
    return IdentityCaption(Con1());
}

// The two ID kinds are tested before the caption, so they give "ID" even where the caption has the
// same text. A kind that matches nothing also gives "ID".
QString SaveColumnFor(const QString& storageKind, const QString& idnoCaption)
{
    if (storageKind == QStringLiteral("身分證字號") || storageKind == QStringLiteral("身分證遮號"))
        return QStringLiteral("ID");
    if (storageKind == idnoCaption) return QStringLiteral("IDNO");
    return QStringLiteral("ID");
}

QString RecordIdentityColumn()
{
    const QString caption = IdnoCaption();
    const QString kind = StorageKindSetting(caption);
    return SaveColumnFor(kind, caption);
}

QString RegistrantIdentity(const QString& column, const QString& id, const QString& idno)
{
    // A registrant without a number of the stored kind is recorded under the ID number.
    const QString stored = column == QLatin1String("IDNO") ? idno.trimmed() : QString();
    return stored.isEmpty() ? id.trimmed() : stored;
}

// Must agree with RegistrantIdentity, or a statement would miss records stored under the other
// identity. coalesce makes a null number count as blank: IDNO null and ID "X1" give "X1".
QString RegistrantIdentitySql(const QString& column)
{
    if (column != QLatin1String("IDNO")) return QStringLiteral("trim(ID)");
    return QStringLiteral("(case when trim(coalesce(IDNO, '')) = '' then trim(ID) else trim(IDNO) end)");
}

// The name is the fields strung together without separators: key "K", identity "123", "1130520",
// "162500", "0" and "SR" give "K12311305201625000SR.jpg". The record's date, not today's, picks
// the year and month folder. One differing character leads to the placeholder picture.
QString RecordPhotoFile(const QString& classKey, const QString& idno, const QString& ioDate,
                        const QString& ioTime, const QString& ioType, const QString& ioWay)
{
    const QString rule = ReadIni(QStringLiteral("Base"), QStringLiteral("影像子目錄分類依據"), QString(),
                                 QStringLiteral("年月"));
    const QString file = DataModule::imageFolder() + QLatin1Char('/') +
                         PhotoSubPath(rule, classKey, ioDate, QString()) + QLatin1Char('/') + classKey +
                         idno.trimmed() + ioDate + ioTime + ioType + ioWay + QStringLiteral(".jpg");
    return QFileInfo::exists(file) ? file : appState().ProgramFolder + QStringLiteral("unSign.jpg");
}

QString IoTypeName(const QString& ioType)
{
    const QString name = VioTypec(ioType);
    return name == QLatin1String("@@@") ? QString() : name;
}

const QList<QPair<QString, QString>>& IoWays()
{
    static const QList<QPair<QString, QString>> ways{{QStringLiteral("SR"), QStringLiteral("感應")},
                                                     {QStringLiteral("SC"), QStringLiteral("螢幕")},
                                                     {QStringLiteral("KB"), QStringLiteral("鍵盤")},
                                                     {QStringLiteral("IT"), QStringLiteral("學員畫面")}};
    return ways;
}

QString IoWayName(const QString& ioWay)
{
    for (const auto& [code, name] : IoWays())
        if (code == ioWay) return name;
    return {};
}

QString StorageKindSetting(const QString& idnoCaption)
{
    return ReadIni(QStringLiteral("Base"), QStringLiteral("簽到退識別儲存種類"), QString(), idnoCaption);
}

bool PhotoSwitchSetting()
{
    return TextToBool(
        ReadIni(QStringLiteral("Base"), QStringLiteral("簽到拍照"), QString(), QStringLiteral("False")));
}

// "ABCDEFGHIJ" gives "*****FGHIJ" and "ABCDEF" gives "*****F"; characters after the tenth are
// dropped. The teacher's title needs both the Sheet purpose and the job type "講師"; the other
// purposes mask alike.
QString MaskIdentity(const QString& identity, MaskPurpose purpose, const QString& jobType)
{
    const QString id = identity.trimmed();
    if (id.size() <= 5) return id;
    const bool teacher = purpose == MaskPurpose::Sheet && jobType == QStringLiteral("講師");
    return (teacher ? QStringLiteral("講師") : QStringLiteral("*****")) + id.mid(5, 5);
}
