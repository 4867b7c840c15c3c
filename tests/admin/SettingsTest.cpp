// The settings: one declared default per key for every reader and the screen, saves that write
// only what changed, an earlier release's values kept, and in a packaged installation the
// machine's settings out of every clerk's reach.
#include "common/Settings.h"
#include "TestSupport.h"
#include "admin/StationSetup.h"
#include "common/IniFile.h"
#include "common/PasswordHash.h"
#include "common/Sql.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
QByteArray Bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Put(const QString& path, const QByteArray& bytes, int mode = 0644)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    ::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(mode));
}

// `work` as a clerk: in a child process of the unprivileged user "nobody" when the test runs as
// root, else as the test's own user. True when it held.
bool AsClerk(const std::function<bool()>& work)
{
    if (::geteuid() != 0) return work();
    const pid_t child = ::fork();
    if (child == 0) {
        const bool held = ::setgid(65534) == 0 && ::setuid(65534) == 0 && work();
        ::_exit(held ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(Settings, EveryDefaultIsDeclaredOnceForTheReadersAndTheScreen)
{
    TestDatabase db{Engine::Sqlite};
    ASSERT_EQ(db.error, QString());
    Put(appState().settingsPath(), "[Base]\r\n"); // a station that begins with this release
    for (const SettingDef& s : SettingTable()) {
        const QString section = QString::fromUtf8(s.section), key = QString::fromUtf8(s.key);
        EXPECT_EQ(ReadIni(section, key, QString(), QStringLiteral("a reader's own default")),
                  DeclaredDefault(s))
            << s.key;
        bool ok = true;
        if (s.type == SettingType::Flag) TextToBool(DeclaredDefault(s), &ok);
        if (s.type == SettingType::Number) DeclaredDefault(s).toInt(&ok);
        EXPECT_TRUE(ok) << s.key << ": a default of its kind";
    }
    // The placeholders filled in: the identity column's caption of the database, the data folder.
    EXPECT_EQ(Setting("簽到退識別儲存種類"), QStringLiteral("會員編號"));
    EXPECT_EQ(Setting("DataBaseLocationPath"), QDir::homePath() + QStringLiteral("/PresvoDAP"));
    // Where the readers of earlier releases and the screen disagreed, the screen's is in force.
    const StationSetup shown = ReadStationSetup();
    const struct {
        QString shown;
        const char* key;
        QString value;
    } screen[] = {{shown.minutesBefore, "上課前幾分鐘開始簽到", "60"},
                  {shown.minutesAfter, "下課後幾分鐘內可簽退", "60"},
                  {shown.periods[3], "班別時間設定", "1700"},
                  {shown.displayKind, "簽到退識別顯示種類", "姓名"},
                  {shown.inputKind, "簽到退識別輸入種類", "身分證字號"},
                  {shown.storageKind, "簽到退識別儲存種類", "會員編號"},
                  {shown.companyId, "Company ID", ""}};
    for (const auto& c : screen) {
        EXPECT_EQ(c.shown, c.value) << c.key;
        EXPECT_TRUE(Setting(c.key).contains(c.value)) << c.key;
    }
    EXPECT_TRUE(shown.keyboard);
    EXPECT_TRUE(shown.photosByClass);
    EXPECT_TRUE(SettingFlag("IOKeyboard"));
    EXPECT_EQ(Setting("影像子目錄分類依據"), QStringLiteral("課程編號"));
}

TEST(Settings, ASaveWritesOnlyWhatTheClerkChanged)
{
    TestDatabase db{Engine::Sqlite};
    ASSERT_EQ(db.error, QString());
    const QString ini = appState().settingsPath();
    Put(ini, "[Base]\r\nComputerNo=03\r\n; the venue's note\r\n");
    const StationSetup before = ReadStationSetup();
    EXPECT_EQ(SaveStationSetup(before, before), QString());
    EXPECT_EQ(Bytes(ini), QByteArray("[Base]\r\nComputerNo=03\r\n; the venue's note\r\n"));
    StationSetup after = before;
    after.displayKind = QStringLiteral("無");
    after.successSound = false;
    EXPECT_EQ(SaveStationSetup(before, after), QString());
    EXPECT_EQ(Bytes(ini),
              QByteArray("[Base]\r\nComputerNo=03\r\n簽到退識別顯示種類=無\r\n手動成功音效=False\r\n; the "
                         "venue's note\r\n"));

    // The storage kind is kept while records are stored under it: of today, or of a class running
    // today; otherwise it changes.
    after = before;
    after.storageKind = QStringLiteral("身分證字號");
    const QString refusal =
        QStringLiteral("今日或進行中的講習已有以「會員編號」儲存的簽到紀錄，儲存種類不能變更");
    const QByteArray kept = Bytes(ini);
    ExecOrThrow(QStringLiteral("insert into PSIO (IDNO, IODATE, IOTIME, IOTYPE, INDEX_KEY, DOOR) values"
                               " ('M1', '1130105', '090000', '0', '11300000001X10109:00', '00')"),
                Con1());
    EXPECT_EQ(SaveStationSetup(before, after), refusal);
    ExecOrThrow(QStringLiteral("update PSIO set IODATE = '1130104'"), Con1());
    SeedClass({.DateStart = QStringLiteral("2024/01/04"), .DateEnd = QStringLiteral("2024/01/06")});
    EXPECT_EQ(SaveStationSetup(before, after), refusal);
    EXPECT_EQ(Bytes(ini), kept);
    ExecOrThrow(QStringLiteral("delete from PSIO"), Con1());
    EXPECT_EQ(SaveStationSetup(before, after), QString());
    EXPECT_EQ(ReadIni(QStringLiteral("Base"), QStringLiteral("簽到退識別儲存種類")),
              QStringLiteral("身分證字號"));
}

// "新增以下目錄與Presvo.mdb" says done only when every folder is there: one that cannot be made
// (its parent is a file) is named, and nothing after it is made.
TEST(Settings, FoldersThatCannotBeMadeAreNamed)
{
    TestProgram p(false);
    Put(p.folder() + QStringLiteral("afile"), "not a folder");
    StationSetup s;
    s.databaseFolder = p.folder() + QStringLiteral("data");
    s.backupFolder = p.folder() + QStringLiteral("afile/backup");
    s.imageFolder = p.folder() + QStringLiteral("img");
    const FoldersMade refused = CreateFoldersAndDatabase(s);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.text, QStringLiteral("目錄無法新增，請檢查上層資料夾的權限：") +
                                QDir::toNativeSeparators(s.backupFolder));
    EXPECT_FALSE(QFileInfo::exists(s.imageFolder));
    s.backupFolder = p.folder() + QStringLiteral("backup");
    const FoldersMade made = CreateFoldersAndDatabase(s);
    EXPECT_TRUE(made.ok);
    EXPECT_EQ(made.text, QStringLiteral("目錄新增完畢"));
    EXPECT_TRUE(QFileInfo(s.imageFolder).isDir());
}

TEST(Settings, AnEarlierReleasesFileKeepsWhatWasInForce)
{
    TestDatabase db{Engine::Sqlite};
    ASSERT_EQ(db.error, QString());
    const QString ini = appState().settingsPath();
    Put(ini, "[Base]\r\nPresvo.exe Version =1.0.0.0\r\n上課前幾分鐘開始簽到=5\r\n");
    EXPECT_EQ(KeepEarlierDefaults(), (QStringList{"下課後幾分鐘內可簽退", "班別時間設定", "IOKeyboard",
                                                  "簽到退識別顯示種類", "影像子目錄分類依據"}));
    const struct {
        const char* key;
        const char* value;
    } kept[] = {{"上課前幾分鐘開始簽到", "5"},
                {"下課後幾分鐘內可簽退", "0"},
                {"班別時間設定", "093012001330173018302130"},
                {"IOKeyboard", "False"},
                {"簽到退識別顯示種類", "會員編號"},
                {"影像子目錄分類依據", "年月"}};
    for (const auto& k : kept)
        EXPECT_EQ(Setting(k.key), QString::fromUtf8(k.value)) << k.key;
    EXPECT_EQ(KeepEarlierDefaults(), QStringList()); // once
    // A file no earlier release used takes this release's defaults, also after its first start.
    Put(ini, "[Base]\r\nComputerNo=02\r\n");
    EXPECT_EQ(KeepEarlierDefaults(), QStringList());
    WriteIni(QStringLiteral("Base"), QStringLiteral("Presvo.exe Version "), QStringLiteral("1.0.0.1"));
    EXPECT_EQ(KeepEarlierDefaults(), QStringList());
    EXPECT_EQ(Setting("上課前幾分鐘開始簽到"), QStringLiteral("60"));
}

// A packaged installation staged in a folder: the machine's settings in its "etc", clerk A's own.
class PackagedSettings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::chmod(QFile::encodeName(program_.folder()).constData(), 0755); // "nobody" passes through
        Put(program_.folder() + QStringLiteral("settings-folder"), etc().toUtf8() + '\n');
        initAppState(program_.folder(), &program_.clock, &program_.dialogs);
        ASSERT_TRUE(appState().packaged());
        appState().MachineSettingsOwner = ::geteuid();
        appState().DeskSettingsFolder = desk();
        QDir().mkpath(desk());
        if (::geteuid() == 0) ::chown(QFile::encodeName(desk()).constData(), 65534, 65534);
        Put(machine(),
            "[Base]\r\nNetDBHost=db.venue\r\nNetDBSslMode=verify-full\r\nDataBaseLocationPath=/srv/presvo\r\n"
            "手動成功音效=True\r\n");
        TakeSettingNotices();
    }
    QString etc() const { return program_.folder() + QStringLiteral("etc"); }
    QString machine() const { return etc() + QStringLiteral("/Presvo.ini"); }
    QString desk() const { return program_.folder() + QStringLiteral("clerk-a/"); }

    TestProgram program_{false};
};

TEST_F(PackagedSettings, AClerksFileCannotRedirectTheStation)
{
    // Clerk A plants her relay, a clear connection and a folder of hers: none is used, each told once.
    Put(desk() + QStringLiteral("Presvo.ini"),
        "[Base]\r\nNetDBHost=relay.a\r\nNetDBSslMode=disable\r\n"
        "DataBaseLocationPath=/tmp/a\r\nNetDBSslRootCert=/tmp/a/ca.pem\r\n"
        "手動成功音效=False\r\n");
    EXPECT_EQ(ReadIni(QStringLiteral("Base"), QStringLiteral("NetDBHost")), QStringLiteral("db.venue"));
    EXPECT_EQ(ReadIni(QStringLiteral("Base"), QStringLiteral("NetDBSslMode")), QStringLiteral("verify-full"));
    EXPECT_EQ(ReadIni(QStringLiteral("Base"), QStringLiteral("DataBaseLocationPath")),
              QStringLiteral("/srv/presvo"));
    EXPECT_EQ(ReadIni(QStringLiteral("Base"), QStringLiteral("NetDBSslRootCert")), QString());
    EXPECT_EQ(ReadIni(QStringLiteral("Base"), QStringLiteral("NetDBHost")), QStringLiteral("db.venue"));
    EXPECT_EQ(ReadIni(QStringLiteral("Base"), QStringLiteral("手動成功音效")),
              QStringLiteral("False")); // her choice
    const QStringList notices = TakeSettingNotices();
    ASSERT_EQ(notices.size(), 4) << notices.join('|').toStdString();
    for (const char* key : {"NetDBHost", "NetDBSslMode", "DataBaseLocationPath", "NetDBSslRootCert"})
        EXPECT_EQ(notices.filter(QStringLiteral("「%1」").arg(QLatin1String(key))).size(), 1) << key;
    EXPECT_TRUE(notices[0].contains(machine())) << notices[0].toStdString();
    // A machine's file that others may write is not believed for the machine's settings.
    ::chmod(QFile::encodeName(machine()).constData(), 0664);
    EXPECT_EQ(ReadIni(QStringLiteral("Base"), QStringLiteral("NetDBHost")), QStringLiteral("localhost"));
    EXPECT_EQ(TakeSettingNotices().filter(QStringLiteral("NetDBHost")).size(), 1);
}

TEST_F(PackagedSettings, AClerkWritesHerOwnChoicesOnlyAndRootTheMachines)
{
    const QByteArray machineBefore = Bytes(machine());
    EXPECT_TRUE(AsClerk([] {
        return !WriteIni(QStringLiteral("Base"), QStringLiteral("NetDBHost"), QStringLiteral("relay.a")) &&
               !WriteIni(QStringLiteral("Base"), QStringLiteral("ComputerNo"), QStringLiteral("07")) &&
               WriteIni(QStringLiteral("Base"), QStringLiteral("手動成功音效"), QStringLiteral("False")) &&
               WriteIni(QStringLiteral("FormSize"), QStringLiteral("FmPresvo_top"), QStringLiteral("5"));
    }));
    EXPECT_EQ(Bytes(machine()), machineBefore);
    EXPECT_EQ(Bytes(desk() + QStringLiteral("Presvo.ini")),
              QByteArray("[Base]\r\n手動成功音效=False\r\n\r\n[FormSize]\r\nFmPresvo_top=5\r\n"));
    if (::geteuid() != 0) GTEST_SKIP() << "the machine's settings are root's";
    EXPECT_TRUE(WriteIni(QStringLiteral("Base"), QStringLiteral("NetDBHost"), QStringLiteral("db2.venue")));
    EXPECT_EQ(ReadIni(QStringLiteral("Base"), QStringLiteral("NetDBHost")), QStringLiteral("db2.venue"));
}

TEST_F(PackagedSettings, TheAdministrationPasswordIsBelievedOnlyAsAHashFromRootsFile)
{
    const QString file = etc() + QStringLiteral("/admin-password");
    const QString hash = HashPassword(QStringLiteral("desk"));
    const struct {
        QByteArray text;
        int mode;
        bool opens;
    } cases[] = {{hash.toUtf8() + '\n', 0640, true},
                 {hash.toUtf8() + '\n', 0664, false},             // a member could have written it
                 {QByteArrayLiteral("ZGVzaw==\n"), 0640, false}}; // the Base64 form of earlier editions
    for (const auto& c : cases) {
        Put(file, c.text, c.mode);
        EXPECT_EQ(AdminPasswordMatches(QStringLiteral("desk"), StoredAdminPasswordHash()), c.opens)
            << c.text.toStdString() << " " << c.mode;
    }
    EXPECT_EQ(StoredAdminPasswordHash(), kRefusedPasswordHash);
    QFile::remove(file);
    EXPECT_EQ(StoredAdminPasswordHash(), QString()); // none set: the menu opens as after an install
}

// A station started as root leaves the settings file as the clerks had it.
TEST(Settings, ARootStartKeepsTheOwnerGroupAndModeOfTheFile)
{
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    TestProgram program(false);
    const QByteArray path = QFile::encodeName(appState().settingsPath());
    Put(appState().settingsPath(), "[Base]\r\nComputerNo=01\r\n", 0664);
    ASSERT_EQ(::chown(path.constData(), 65534, 65534), 0);
    ASSERT_TRUE(WriteIni(QStringLiteral("Base"), QStringLiteral("ComputerNo"), QStringLiteral("02")));
    struct stat st {
    };
    ASSERT_EQ(::stat(path.constData(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    EXPECT_EQ(ReadIni(QStringLiteral("Base"), QStringLiteral("ComputerNo")), QStringLiteral("02"));
}
} // namespace
