#include "StationSetup.h"

#include "common/AppState.h"
#include "common/Deployment.h"
#include "common/Files.h"
#include "common/IniFile.h"
#include "common/Sql.h"
#include "data/DataModule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace
{
const QString kBase = QStringLiteral("Base");
const QString kCard = QStringLiteral("感應卡");

QString base(const char* key, const QString& missing)
{
    return ReadIni(kBase, QString::fromUtf8(key), QString(), missing);
}

bool flag(const char* key)
{
    return TextToBool(base(key, QStringLiteral("True")));
}

void copyIfMissing(const QString& from, const QString& to)
{
    if (QFileInfo::exists(to) || !QFileInfo::exists(from)) return;
    CopyDurablyNew(from, to); // a half copy never becomes the database
}
} // namespace

StationSetup ReadStationSetup()
{
    StationSetup s;
    const Deployment d = Deployment::load(appState().ProgramFolder);
    const QString root = DataModule::defaultDataFolder();
    s.companyName = base("Company Name", QString());
    s.companyId = base("Company ID", QString()).trimmed();
    s.commission = base("委託代訓編號", QStringLiteral("X001"));
    s.computerNo = base("ComputerNo", QStringLiteral("00"));
    s.databaseFolder = base("DataBaseLocationPath", root);
    s.backupFolder = base("BackupLocationPath", root + QStringLiteral("/Backup"));
    s.imageFolder = base("ImageFileLocationPath", root + QStringLiteral("/查核資料檔案"));
    s.lifelongFolder = base("存放終身學習資料路徑", root + QStringLiteral("/CSV"));
    s.photosByClass = true; // the one option offered
    s.classNoLength = base("課程編號長度", QStringLiteral("11"));
    s.minutesBefore = base("上課前幾分鐘開始簽到", QStringLiteral("60"));
    s.minutesAfter = base("下課後幾分鐘內可簽退", QStringLiteral("60"));
    s.breakLimit = base("課間休息分鐘限制", QStringLiteral("60"));
    s.autoSwitch = base("課間自動課程班別切換限制", QStringLiteral("15"));
    const QString letter = s.commission.left(1);
    try {
        s.tolerance = SysIniValue(kBase, QStringLiteral("遲到早退分鐘認定") + letter, QStringLiteral("15"),
                                  QStringLiteral("15"));
        s.minimumMinutes = SysIniValue(kBase, QStringLiteral("每小時須上滿分鐘數") + letter,
                                       QStringLiteral("45"), QStringLiteral("45"));
    } catch (const DbError&) {
        s.tolerance = QStringLiteral("15");
        s.minimumMinutes = QStringLiteral("45");
    }
    const QString periods = base("班別時間設定", QStringLiteral("093012001330170018302100"));
    for (int i = 0; i < 6; ++i)
        s.periods[i] = periods.mid(i * 4, 4);
    s.rollCallLimit = base("點名簽到期限(分)", QStringLiteral("30"));
    s.keyboard = flag("IOKeyboard");
    s.screen = flag("IOScreen");
    s.inputKind = base("簽到退識別輸入種類", QStringLiteral("身分證字號"));
    s.displayKind = base("簽到退識別顯示種類", QStringLiteral("姓名"));
    s.successSound = flag("手動成功音效");
    s.photographs = TextToBool(base("簽到拍照", QStringLiteral("False")));
    s.lockedDesk = TextToBool(base("簽到專用模式", QStringLiteral("False")));
    s.faceCheck = TextToBool(base("相片人臉檢查", QStringLiteral("True")));
    s.compression = base("影像拍照檔案壓縮比例", QStringLiteral("15"));
    s.cameraNo = base("攝影裝置編號", QStringLiteral("0"));
    s.operatingSystem = base("作業系統", QStringLiteral("Win 10"));
    s.serviceUrl = base("連線網址", d.serviceUrl);
    s.updateUrl = base("版更網址", d.updateUrl);
    s.comPort = ReadIni(kCard, QStringLiteral("Com Port"));
    s.baudRate = ReadIni(kCard, QStringLiteral("BoudRate"));
    s.cardLength = ReadIni(kCard, QStringLiteral("感應卡資料長度"));
    s.cardContentKind = ReadIni(kCard, QStringLiteral("感應卡內容種類"));
    s.registryName = ReadIni(kCard, QStringLiteral("註冊機碼名稱"));
    return s;
}

QString SaveStationSetup(const StationSetup& s)
{
    if (s.computerNo.size() != 2) return QStringLiteral("電腦編號長度只能2碼");
    const QList<QPair<QString, QString>> first{{QStringLiteral("Company ID"), s.companyId},
                                               {QStringLiteral("Company Name"), s.companyName},
                                               {QStringLiteral("委託代訓編號"), s.commission},
                                               {QStringLiteral("ComputerNo"), s.computerNo},
                                               {QStringLiteral("DataBaseLocationPath"), s.databaseFolder},
                                               {QStringLiteral("存放終身學習資料路徑"), s.lifelongFolder},
                                               {QStringLiteral("BackupLocationPath"), s.backupFolder},
                                               {QStringLiteral("ImageFileLocationPath"), s.imageFolder}};
    for (const auto& [key, value] : first)
        WriteIni(kBase, key, value);
    if (s.photosByClass) WriteIni(kBase, QStringLiteral("影像子目錄分類依據"), QStringLiteral("課程編號"));
    QString periods;
    for (const QString& p : s.periods)
        periods += (p + QStringLiteral("0000")).left(4);
    const QList<QPair<QString, QString>> then{
        {QStringLiteral("課程編號長度"), s.classNoLength},
        {QStringLiteral("上課前幾分鐘開始簽到"), s.minutesBefore},
        {QStringLiteral("下課後幾分鐘內可簽退"), s.minutesAfter},
        {QStringLiteral("課間休息分鐘限制"), s.breakLimit},
        {QStringLiteral("課間自動課程班別切換限制"), s.autoSwitch},
        {QStringLiteral("班別時間設定"), periods},
        {QStringLiteral("點名簽到期限(分)"), s.rollCallLimit},
        {QStringLiteral("IOKeyboard"), BoolToText(s.keyboard)},
        {QStringLiteral("IOScreen"), BoolToText(s.screen)},
        {QStringLiteral("簽到退識別儲存種類"), QStringLiteral("身分證字號")},
        {QStringLiteral("簽到退識別輸入種類"), s.inputKind},
        {QStringLiteral("簽到退識別顯示種類"), s.displayKind},
        {QStringLiteral("手動成功音效"), BoolToText(s.successSound)},
        {QStringLiteral("IORS232"), QStringLiteral("False")},
        {QStringLiteral("簽到專用模式"), BoolToText(s.lockedDesk)}};
    for (const auto& [key, value] : then)
        WriteIni(kBase, key, value);
    const QList<QPair<QString, QString>> card{{QStringLiteral("Com Port"), s.comPort},
                                              {QStringLiteral("BoudRate"), s.baudRate},
                                              {QStringLiteral("感應卡資料長度"), s.cardLength},
                                              {QStringLiteral("檢核起始位置"), QString()},
                                              {QStringLiteral("檢核資料"), QString()},
                                              {QStringLiteral("資料起始位置"), QString()},
                                              {QStringLiteral("資料位元數"), QString()},
                                              {QStringLiteral("轉出資料長度"), QString()},
                                              {QStringLiteral("感應卡資料分段數"), QString()},
                                              {QStringLiteral("感應卡內容種類"), s.cardContentKind},
                                              {QStringLiteral("註冊機碼名稱"), s.registryName}};
    for (const auto& [key, value] : card)
        WriteIni(kCard, key, value);
    const QList<QPair<QString, QString>> last{{QStringLiteral("簽到拍照"), BoolToText(s.photographs)},
                                              {QStringLiteral("相片人臉檢查"), BoolToText(s.faceCheck)},
                                              {QStringLiteral("影像拍照檔案壓縮比例"), s.compression},
                                              {QStringLiteral("攝影裝置編號"), s.cameraNo},
                                              {QStringLiteral("作業系統"), s.operatingSystem},
                                              {QStringLiteral("連線網址"), s.serviceUrl},
                                              {QStringLiteral("版更網址"), s.updateUrl}};
    for (const auto& [key, value] : last)
        WriteIni(kBase, key, value);
    return {};
}

QString CreateFoldersAndDatabase(const StationSetup& s)
{
    for (const QString& f : {s.databaseFolder, s.backupFolder, s.lifelongFolder, s.imageFolder})
        if (!f.trimmed().isEmpty() && !QFileInfo(f).isDir()) ForceFolder(f);
    if (!s.databaseFolder.trimmed().isEmpty()) {
        const QDir db(s.databaseFolder);
        copyIfMissing(appState().samplePath(), db.filePath(appState().DatabaseFileName));
        copyIfMissing(appState().ProgramFolder + QStringLiteral("ORGDB.mdb"),
                      db.filePath(QStringLiteral("ORGDB.mdb")));
    }
    return QStringLiteral("目錄新增完畢");
}
