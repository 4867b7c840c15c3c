/*
 * Carries the station's settings between their stores and one StationSetup value, and makes the
 * folders and databases that value names. Two tables pair keys with members, so reading, comparing
 * and listing run over the same pairs; the period times, the photo folder rule, the sys_ini
 * minutes and the card values are handled one by one. A caller keeps the value it read as `before`
 * and hands it back with the edited copy, and saving writes the differences. Refusals and failed
 * writes come back as text for the user.
 */
#include "StationSetup.h"

#include "common/AppState.h"
#include "common/Clock.h"
#include "common/DateText.h"
#include "common/Deployment.h"
#include "common/Files.h"
#include "common/IniFile.h"
#include "common/Settings.h"
#include "common/Sql.h"
#include "data/DataModule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace
{
const QString kBase = QStringLiteral("Base");
const QString kCard = QStringLiteral("感應卡");
const QString kPhotosByClass = QStringLiteral("課程編號");

// The editor's texts and switches by their keys of [Base]; each read with its declared default.
using S = StationSetup;
const std::vector<std::pair<const char*, QString S::*>>& texts()
{
    // Built on the first call and shared afterwards. A row added here is read, compared, saved and
    // looked up as a possible machine key without further code.
    static const std::vector<std::pair<const char*, QString S::*>> t{
        {"Company ID", &S::companyId},
        {"Company Name", &S::companyName},
        {"委託代訓編號", &S::commission},
        {"ComputerNo", &S::computerNo},
        {"DataBaseLocationPath", &S::databaseFolder},
        {"存放終身學習資料路徑", &S::lifelongFolder},
        {"BackupLocationPath", &S::backupFolder},
        {"ImageFileLocationPath", &S::imageFolder},
        {"課程編號長度", &S::classNoLength},
        {"上課前幾分鐘開始簽到", &S::minutesBefore},
        {"下課後幾分鐘內可簽退", &S::minutesAfter},
        {"課間休息分鐘限制", &S::breakLimit},
        {"課間自動課程班別切換限制", &S::autoSwitch},
        {"點名簽到期限(分)", &S::rollCallLimit},
        {"簽到退識別儲存種類", &S::storageKind},
        {"簽到退識別輸入種類", &S::inputKind},
        {"簽到退識別顯示種類", &S::displayKind},
        {"影像拍照檔案壓縮比例", &S::compression},
        {"攝影裝置編號", &S::cameraNo},
        {"作業系統", &S::operatingSystem},
        {"連線網址", &S::serviceUrl},
        {"版更網址", &S::updateUrl},
        {"讀卡機按鍵間隔毫秒", &S::readerGapMs},
        {"讀卡機前置字元", &S::readerPrefix},
        {"讀卡機結束鍵", &S::readerEnd}};
    return t;
}

const std::vector<std::pair<const char*, bool S::*>>& flags()
{
    static const std::vector<std::pair<const char*, bool S::*>> f{
        {"IOKeyboard", &S::keyboard},  {"IOScreen", &S::screen},        {"手動成功音效", &S::successSound},
        {"簽到拍照", &S::photographs}, {"相片人臉檢查", &S::faceCheck}, {"簽到專用模式", &S::lockedDesk}};
    return f;
}

QString periodsText(const StationSetup& s)
{
    QString periods;
    // Padding and cutting give four characters per period: "08" becomes "0800" and an empty one
    // "0000". The six together are 24 characters, which lets ReadStationSetup slice them by
    // position.
    for (const QString& p : s.periods)
        periods += (p + QStringLiteral("0000")).left(4);
    return periods;
}

// False when the copy was needed and could not be made.
bool copyIfMissing(const QString& from, const QString& to)
{
    // An existing target is left untouched, and a missing source counts as nothing to copy, so
    // false means a copy was tried and failed.
    if (QFileInfo::exists(to) || !QFileInfo::exists(from)) return true;
    return CopyDurablyNew(from, to); // a half copy never becomes the database
}

// Records stored under the identity kind in force: of today, or of a class running today.
bool recordsStoredToday()
{
    const QDate today = Now().date();
    try {
        // A record dated today already settles the answer, and the courses are then not searched.
        if (QueryScalar(QStringLiteral("select count(*) from PSIO where IODATE = ?"),
                        {FormatDateText(QStringLiteral("YYYMMDD"), today)})
                .toInt() > 0)
            return true;
        const QString day = today.toString(QStringLiteral("yyyy/MM/dd"));
        // The date parameters here have another text form than IODATE above. INDEX_KEY is searched
        // by a half-open range made from the course id, so records whose key begins with that id
        // count whatever their date.
        for (const QString& courseId :
             QueryList(QStringLiteral("select CourseId from Courses where DateStart <= ? and DateEnd >= ?"),
                       QString(), {day, day}))
            if (QueryScalar(
                    QStringLiteral("select count(*) from PSIO where INDEX_KEY >= ? and INDEX_KEY < ?"),
                    PrefixRange(courseId.trimmed()))
                    .toInt() > 0)
                return true;
    } catch (const DbError&) {
        return true; // not known: kept
    }
    return false;
}
} // namespace

StationSetup ReadStationSetup()
{
    StationSetup s;
    for (const auto& [key, member] : texts())
        s.*member = Setting(key);
    s.companyId = s.companyId.trimmed();
    for (const auto& [key, member] : flags())
        s.*member = SettingFlag(key);
    s.photosByClass = Setting("影像子目錄分類依據") == kPhotosByClass;
    // The two sys_ini keys end in the first character of the commission number, so this must
    // follow the loop that reads it. An empty number leaves the plain key.
    const QString letter = s.commission.left(1);
    try {
        s.tolerance = SysIniValue(kBase, QStringLiteral("遲到早退分鐘認定") + letter, QStringLiteral("15"),
                                  QStringLiteral("15"));
        s.minimumMinutes = SysIniValue(kBase, QStringLiteral("每小時須上滿分鐘數") + letter,
                                       QStringLiteral("45"), QStringLiteral("45"));
    } catch (const DbError&) {
        // Without the database the settings can still be read. Both values are set again, even if
        // the first query had succeeded.
        s.tolerance = QStringLiteral("15");
        s.minimumMinutes = QStringLiteral("45");
    }
    const QString periods = Setting("班別時間設定");
    // With "08001200" the first two periods are "0800" and "1200" and the other four empty, since
    // mid() past the end gives nothing.
    for (int i = 0; i < 6; ++i)
        s.periods[i] = periods.mid(i * 4, 4);
    s.comPort = ReadIni(kCard, QStringLiteral("Com Port"));
    s.baudRate = ReadIni(kCard, QStringLiteral("BoudRate"));
    s.cardLength = ReadIni(kCard, QStringLiteral("感應卡資料長度"));
    s.cardContentKind = ReadIni(kCard, QStringLiteral("感應卡內容種類"));
    s.registryName = ReadIni(kCard, QStringLiteral("註冊機碼名稱"));
    return s;
}

QStringList MachineKeysOfSetup()
{
    QStringList out;
    for (const auto& [key, member] : texts())
        if (IsMachineSetting(kBase, QString::fromUtf8(key))) out << QString::fromUtf8(key);
    return out;
}

QString SaveStationSetup(const StationSetup& before, const StationSetup& s)
{
    // Both checks stand before the first write, so a refusal here changes nothing. The text is
    // counted as it stands: "7" is refused, "07" passes.
    if (s.computerNo.size() != 2) return QStringLiteral("電腦編號長度只能2碼");
    // The database is asked only when the storage kind really differs.
    if (s.storageKind != before.storageKind && recordsStoredToday())
        return QStringLiteral("今日或進行中的講習已有以「%1」儲存的簽到紀錄，儲存種類不能變更")
            .arg(before.storageKind);
    // Only what the clerk changed is written: a key the file lacks keeps its default in force.
    QList<QPair<QString, QString>> changed;
    for (const auto& [key, member] : texts())
        if (s.*member != before.*member) changed << qMakePair(QString::fromUtf8(key), s.*member);
    for (const auto& [key, member] : flags())
        if (s.*member != before.*member) changed << qMakePair(QString::fromUtf8(key), BoolToText(s.*member));
    // The periods share one key, so a change to one rewrites all six. Comparing the padded forms
    // means that "08" edited to "0800" is no change.
    if (periodsText(s) != periodsText(before))
        changed << qMakePair(QStringLiteral("班別時間設定"), periodsText(s));
    // Writing stops at the first key that fails, and keys written before it keep their new values.
    // The message depends on the key: a machine setting needs the administrator, another one
    // points to the desk's settings file.
    for (const auto& [key, value] : changed)
        if (!WriteIni(kBase, key, value))
            return IsMachineSetting(kBase, key)
                       ? QStringLiteral("「%1」是本機的設定，須由系統管理人員以 sudo Presvo --set %1=… 變更")
                             .arg(key)
                       : QStringLiteral("設定檔無法寫入：") + DeskSettingsPath();
    return {};
}

FoldersMade CreateFoldersAndDatabase(const StationSetup& s)
{
    // Blank paths are skipped and existing folders accepted. This loop must come before the
    // copying below, which needs the database folder to exist.
    for (const QString& f : {s.databaseFolder, s.backupFolder, s.lifelongFolder, s.imageFolder})
        if (!f.trimmed().isEmpty() && !QFileInfo(f).isDir() && !ForceFolder(f))
            return {false,
                    QStringLiteral("目錄無法新增，請檢查上層資料夾的權限：") + QDir::toNativeSeparators(f)};
    if (!s.databaseFolder.trimmed().isEmpty()) {
        const QDir db(s.databaseFolder);
        // The template takes the working database's file name in the new place, while ORGDB.mdb
        // keeps its own.
        for (const auto& [from, to] :
             {std::pair{appState().samplePath(), db.filePath(appState().DatabaseFileName)},
              std::pair{appState().ProgramFolder + QStringLiteral("ORGDB.mdb"),
                        db.filePath(QStringLiteral("ORGDB.mdb"))}})
            if (!copyIfMissing(from, to))
                return {false, QStringLiteral("資料庫檔案無法複製：") + QDir::toNativeSeparators(to)};
    }
    return {true, QStringLiteral("目錄新增完畢")};
}
