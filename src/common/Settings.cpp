/*
 * Resolves a setting to its value by way of a declaration table, up to two settings files and the
 * declared default. ReadSetting looks the key up in the table, lets readFromOwner choose the file,
 * and fills in the default only when no file that counts holds the key. WriteSetting routes by the
 * same ownership, so a value lands where the next read looks for it. In a packaged installation a
 * machine setting found in a file that does not count is passed over, and a notice waits in a
 * shared list until TakeSettingNotices empties it. KeepEarlierDefaults is meant to run at an
 * upgrade, before the new defaults take effect for an old file.
 */
#include "Settings.h"
#include "platform/System.h"

#include "AppState.h"
#include "Deployment.h"
#include "IniFile.h"
#include "Sql.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace
{
using O = SettingOwner;
using T = SettingType;
// Rows that leave the screen out get a null pointer from SettingDef, so code that uses the field
// must allow for null.
constexpr const char* kSetup = "系統設定";

// Placeholders stay unfilled in the rows, because the table is built once while a caption or
// address is looked up at each use. The keys are UTF-8 and must be read with fromUtf8. An
// earlierDefault is given only where it differs from the default: "60" and "0" for the sign-in
// minutes, for instance.
std::vector<SettingDef> table()
{
    return {
        // Where the data goes and whom the station trusts: the machine's.
        {"Base", "ComputerNo", T::Text, "00", nullptr, O::Machine, kSetup},
        {"Base", "useNetDB", T::Flag, "False", nullptr, O::Machine},
        {"Base", "NetDBHost", T::Text, "localhost", nullptr, O::Machine},
        {"Base", "NetDBPort", T::Text, "5432", nullptr, O::Machine},
        {"Base", "NetDBName", T::Text, "presvo", nullptr, O::Machine},
        {"Base", "NetDBUser", T::Text, "presvo", nullptr, O::Machine},
        {"Base", "NetDBSslMode", T::Text, "", nullptr, O::Machine},
        {"Base", "NetDBSslRootCert", T::Folder, "", nullptr, O::Machine},
        {"Base", "DataBaseLocationPath", T::Folder, "{data}", nullptr, O::Machine, kSetup},
        {"Base", "BackupLocationPath", T::Folder, "{data}/Backup", nullptr, O::Machine, kSetup},
        {"Base", "存放終身學習資料路徑", T::Folder, "{data}/CSV", nullptr, O::Machine},
        {"Base", "ImageFileLocationPath", T::Folder, "{data}/查核資料檔案", nullptr, O::Machine, kSetup},
        {"Base", "連線網址", T::Address, "{service}", nullptr, O::Machine, kSetup},
        {"Base", "版更網址", T::Address, "{update}", nullptr, O::Machine, kSetup},
        // The desk's: each with the default the settings screen shows; where the readers of an
        // earlier release took another, that one is kept for a file of that release.
        {"Base", "Company Name", T::Text, "", nullptr, O::Desk, kSetup},
        {"Base", "Company ID", T::Text, "", nullptr, O::Desk, kSetup},
        {"Base", "委託代訓編號", T::Text, "X001", nullptr, O::Desk, kSetup},
        {"Base", "課程編號長度", T::Number, "11", nullptr, O::Desk, kSetup},
        {"Base", "上課前幾分鐘開始簽到", T::Number, "60", "0", O::Desk, kSetup},
        {"Base", "下課後幾分鐘內可簽退", T::Number, "60", "0", O::Desk, kSetup},
        {"Base", "課間休息分鐘限制", T::Number, "60", nullptr, O::Desk, kSetup},
        {"Base", "課間自動課程班別切換限制", T::Number, "15", nullptr, O::Desk, kSetup},
        {"Base", "班別時間設定", T::Times, "093012001330170018302100", "093012001330173018302130", O::Desk,
         kSetup},
        {"Base", "點名簽到期限(分)", T::Number, "30", nullptr, O::Desk, kSetup},
        {"Base", "IOKeyboard", T::Flag, "True", "False", O::Desk, kSetup},
        {"Base", "IOScreen", T::Flag, "True", nullptr, O::Desk, kSetup},
        {"Base", "簽到退識別輸入種類", T::Text, "身分證字號", nullptr, O::Desk, kSetup},
        {"Base", "簽到退識別顯示種類", T::Text, "姓名", "{idno}", O::Desk, kSetup},
        {"Base", "簽到退識別儲存種類", T::Text, "{idno}", nullptr, O::Desk, kSetup},
        {"Base", "手動成功音效", T::Flag, "True", nullptr, O::Desk, kSetup},
        {"Base", "簽到拍照", T::Flag, "False", nullptr, O::Desk, kSetup},
        {"Base", "相片人臉檢查", T::Flag, "True", nullptr, O::Desk, kSetup},
        {"Base", "簽到專用模式", T::Flag, "False", nullptr, O::Desk, kSetup},
        {"Base", "影像拍照檔案壓縮比例", T::Number, "15", nullptr, O::Desk, kSetup},
        {"Base", "攝影裝置編號", T::Number, "0", nullptr, O::Desk, kSetup},
        {"Base", "作業系統", T::Text, "Win 10", nullptr, O::Desk, kSetup},
        {"Base", "影像子目錄分類依據", T::Text, "課程編號", "年月", O::Desk, kSetup},
        {"Base", "員工編號含英文字母", T::Flag, "False", nullptr, O::Desk},
        {"Base", "網路資料自動同步模組", T::Flag, "False", nullptr, O::Desk},
        {"Base", "讀卡機按鍵間隔毫秒", T::Number, "30", nullptr, O::Desk, kSetup},
        {"Base", "讀卡機前置字元", T::Text, "", nullptr, O::Desk, kSetup},
        {"Base", "讀卡機結束鍵", T::Text, "Enter", nullptr, O::Desk, kSetup},
        {"Base", "imeName", T::Text, "中文 (繁體) - 注音", nullptr, O::Desk},
    };
}

// Marks a file whose earlier defaults were written (or that began with this release's).
const QString kDefaultsMark = QStringLiteral("Settings Defaults");
// Compared for equality, so a changed value here makes KeepEarlierDefaults go over files already
// marked with the old one.
const QString kDefaultsVersion = QStringLiteral("2");

// "{data}" is replaced wherever it stands, so "{data}/Backup" becomes ~/PresvoDAP/Backup with the
// home folder written out. The other placeholders count only when they are the whole value; inside
// a longer text they would stay as they are.
QString fill(QString value)
{
    if (value.contains(QLatin1String("{data}"))) value.replace(QLatin1String("{data}"), DefaultDataFolder());
    if (value == QLatin1String("{idno}")) {
        // The caption of Con1 goes first; ConSample answers when that one is closed or has no such
        // row. The result can still be empty when neither has it.
        const QString caption = IdentityCaption(Con1());
        return caption.isEmpty() ? IdentityCaption(ConSample()) : caption;
    }
    if (value == QLatin1String("{service}") || value == QLatin1String("{update}")) {
        const Deployment d = Deployment::load(appState().ProgramFolder);
        return value == QLatin1String("{service}") ? d.serviceUrl : d.updateUrl;
    }
    return value;
}

// One list for the whole process: ignored() appends to it and TakeSettingNotices() empties it.
QStringList& notices()
{
    static QStringList pending;
    return pending;
}

// A machine setting a clerk's file holds: not used, and said once.
void ignored(const QString& key, const QString& where)
{
    // Kept apart from the pending list and not cleared when the notices are taken, so repeated
    // reads of the same key in the same file do not bring the notice back during this run.
    static QSet<QString> told;
    if (told.contains(key + where)) return;
    told.insert(key + where);
    // The three values go in with a single arg call, so a percent sign in a path is not taken for
    // a placeholder. %1 appears twice and gets the key both times.
    notices() << QStringLiteral("設定「%1」只在 %2 有效（由系統管理人員以 sudo Presvo --set %1=… 設定），"
                                "%3 中的值不使用")
                     .arg(key, MachineSettingsPath(), where);
}

bool packaged()
{
    return appState().packaged();
}
} // namespace

QString DefaultDataFolder()
{
    return QDir::homePath() + QStringLiteral("/PresvoDAP");
}

QString IdentityCaption(const QSqlDatabase& db)
{
    if (!db.isOpen()) return {};
    try {
        return QueryScalarOn(
                   QStringLiteral(
                       "select CODE_DESC from SYS_CODE where CODE_TYPE = ? and upper(CODE_SEQ) = ?"),
                   db, {QStringLiteral("PSPN_DBGRID1"), QStringLiteral("IDNO")})
            .toString();
    } catch (const DbError&) {
        // A failed query counts as no caption, which lets fill() go on to its second database.
        return {};
    }
}

const std::vector<SettingDef>& SettingTable()
{
    // Built at the first call and constant from then on, so the pointers FindSetting returns stay
    // valid while the program runs.
    static const std::vector<SettingDef> t = table();
    return t;
}

const SettingDef* FindSetting(const QString& section, const QString& key)
{
    // Case does not matter, and spaces around the key are dropped but not those around the
    // section: "base" with " computerno " finds ComputerNo. The first matching row wins, so a
    // second row with the same names would not be reached.
    for (const SettingDef& s : SettingTable())
        if (section.compare(QLatin1String(s.section), Qt::CaseInsensitive) == 0 &&
            key.trimmed().compare(QString::fromUtf8(s.key), Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

bool IsMachineSetting(const QString& section, const QString& key)
{
    const SettingDef* s = FindSetting(section, key);
    return s && s->owner == SettingOwner::Machine;
}

QString DeclaredDefault(const SettingDef& s)
{
    return fill(QString::fromUtf8(s.defaultValue));
}

QString Setting(const char* key, const char* section)
{
    // The empty default passed here matters only for a key the table lacks; a declared one gets
    // its declared default in ReadSetting.
    return ReadSetting(QString::fromUtf8(section), QString::fromUtf8(key), QString(), QString());
}

bool SettingFlag(const char* key, const char* section)
{
    return TextToBool(Setting(key, section));
}

QString MachineSettingsPath()
{
    return appState().settingsPath();
}

QString DeskSettingsPath()
{
    if (!packaged()) return appState().settingsPath();
    QString folder = appState().DeskSettingsFolder;
    if (folder.isEmpty()) {
        const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        folder = (QDir::isAbsolutePath(config) ? config : QDir::homePath() + QStringLiteral("/.config")) +
                 QStringLiteral("/presvo/");
    }
    return folder + appState().SettingsFileName;
}

bool MachineSettingsTrusted()
{
    if (!packaged()) return true;
    const sys::FileStatus st = sys::StatusOf(MachineSettingsPath());
    if (!st.exists) return true; // no file: every default
    // The octal mask 022 picks the write bits of group and others: mode 0644 gives 0 and passes,
    // 0664 gives 020 and fails.
    return st.regular && st.user == appState().MachineSettingsOwner && (st.mode & 022) == 0;
}

QStringList TakeSettingNotices()
{
    QStringList out;
    out.swap(notices());
    return out;
}

namespace
{
// Picks the file by installation and owner. With one file for both kinds, no ownership question
// arises. Otherwise a machine setting comes from the machine's file or the default, and any other
// key from the clerk's file first, then the machine's.
QString readFromOwner(const QString& section, const QString& key, const QString& emptyValue,
                      const QString& defaultValue)
{
    const IniFile machine(MachineSettingsPath());
    if (!packaged()) return machine.read(section, key, emptyValue, defaultValue);
    const IniFile desk(DeskSettingsPath());
    // Each file read once: a value that cannot be in a file tells that the key is not there.
    static const QString absent = QStringLiteral("\x01absent");
    // Read for machine settings too, though the value is not used for them: this is how a key
    // misplaced in the clerk's file is noticed.
    const QString fromDesk = desk.read(section, key, emptyValue, absent);
    if (IsMachineSetting(section, key)) {
        if (fromDesk != absent) ignored(key, desk.path());
        if (!MachineSettingsTrusted()) {
            // The notice is given only when the file really holds the key; otherwise nothing was
            // passed over and the default applies silently.
            if (machine.contains(section, key)) ignored(key, machine.path());
            return defaultValue;
        }
        return machine.read(section, key, emptyValue, defaultValue);
    }
    return fromDesk != absent ? fromDesk : machine.read(section, key, emptyValue, defaultValue);
}
} // namespace

QString ReadSetting(const QString& section, const QString& key, const QString& emptyValue,
                    const QString& defaultValue)
{
    // A declared setting's default is the declaration's, whoever reads it.
    const SettingDef* declared = FindSetting(section, key);
    // An undeclared key has no owner in the table, so it is treated like a desk setting and falls
    // back to the caller's own default.
    if (!declared) return readFromOwner(section, key, emptyValue, defaultValue);
    static const QString missing = QStringLiteral("\x01missing");
    // The marker passed as the default tells a missing key from one that is present, and the
    // declared default is worked out only when it is needed.
    const QString value = readFromOwner(section, key, emptyValue, missing);
    return value == missing ? DeclaredDefault(*declared) : value;
}

bool WriteSetting(const QString& section, const QString& key, const QString& value)
{
    if (!packaged()) return IniFile(MachineSettingsPath()).write(section, key, value);
    // A machine setting is refused before any file is touched unless the process runs as root.
    if (IsMachineSetting(section, key))
        return sys::IsRoot() && IniFile(MachineSettingsPath()).write(section, key, value);
    const QString folder = QFileInfo(DeskSettingsPath()).absolutePath();
    if (!QDir(folder).exists() && !QDir().mkpath(folder)) return false;
    // Set again at each write, so a folder that already existed with wider permissions is narrowed
    // to its owner as well.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return IniFile(DeskSettingsPath()).write(section, key, value);
}

QStringList KeepEarlierDefaults()
{
    // The file of the machine (in a packaged installation only root writes it: its script runs this).
    if (packaged() && !sys::IsRoot()) return {};
    IniFile file(MachineSettingsPath());
    const QString base = QStringLiteral("Base");
    // A file already marked is left alone, so a key removed from it later gets the current default
    // and not the earlier one.
    if (file.read(base, kDefaultsMark, QString(), QString()) == kDefaultsVersion) return {};
    QStringList written;
    // A file an earlier release started with: it stamped its version at every start.
    if (file.contains(base, QStringLiteral("Presvo.exe Version ")))
        for (const SettingDef& s : SettingTable()) {
            const QString section = QString::fromUtf8(s.section), key = QString::fromUtf8(s.key);
            // A value already in the file stays. With IOKeyboard missing, "False" is written,
            // because the declared default is now "True".
            if (!s.earlierDefault || file.contains(section, key)) continue;
            const QString earlier = fill(QString::fromUtf8(s.earlierDefault));
            // An earlier default of "{idno}" can come out empty when no caption is found; it is
            // then not written.
            if (!earlier.isEmpty() && file.write(section, key, earlier)) written << key;
        }
    // Written after the loop, so a run broken off before this point is repeated and skips the keys
    // it had already stored. A file without the old version stamp is marked too.
    file.write(base, kDefaultsMark, kDefaultsVersion);
    return written;
}
