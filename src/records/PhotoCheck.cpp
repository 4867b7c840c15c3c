/*
 * Turns a face-check code into the desk's retake notice, and stores the code with its record,
 * handing a database error back as text.
 */
#include "PhotoCheck.h"

#include "common/Sql.h"
#include "data/ServerRoles.h"

QString FaceCheckNotice(const QString& code)
{
    if (code == QLatin1String("0")) return QStringLiteral("相片未見人臉，請重拍");
    if (code == QLatin1String("2")) return QStringLiteral("相片中不只一人，請重拍");
    if (code == QLatin1String("S")) return QStringLiteral("相片人臉太小，請靠近鏡頭重拍");
    if (code == QLatin1String("C")) return QStringLiteral("相片人臉不完整，請重拍");
    // Unknown codes end here too, without a notice.
    return {};
}

QString KeepFaceCheck(const QSqlDatabase& db, int rid, const QString& station, const QString& code)
{
    try {
        // The direct update also matches DOOR, so a station cannot overwrite the check of another
        // station's record.
        if (database::ServerHasCheckIn(db))
            ExecOrThrow(QStringLiteral("select presvo_face_check(?, ?, ?)"), db, {rid, station, code});
        else
            ExecOrThrow(QStringLiteral("update PSIO set FaceCheck = ? where RID = ? and DOOR = ?"), db,
                        {code, rid, station});
    } catch (const DbError& e) {
        return e.text();
    }
    return {};
}
