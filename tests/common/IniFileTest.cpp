/*
 * Checks how the program reads and writes its settings file, which environment variables and start
 * options it accepts, how it reads truth values, and how it stores the administration password and
 * the deployment values. The tests put raw bytes into a temporary program folder, call the
 * functions under test, then compare returned values or the file's text and permissions. ReadIni
 * and WriteIni take no path: they work on Presvo.ini in the folder held by the shared application
 * state, so that state must be set up before they are called. The environment is shared by the
 * whole process too, which is why the test that changes it puts it back.
 */
#include "common/IniFile.h"
#include "TestSupport.h"
#include "common/AppState.h"
#include "common/CommandLine.h"
#include "common/Deployment.h"

#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace
{
// Gives the whole file as text decoded from UTF-8. A file that cannot be opened comes back as an
// empty string, so a check for contained text then fails.
QString readAll(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

// Replaces the file's whole content, since WriteOnly truncates. The bytes go out untranslated, so
// the CR LF endings in the tests reach the disk as written; the file is closed on return, before a
// test reads it back.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

TEST(IniFile, ReadRules)
{
    TestProgram p(false);
    writeAll(p.folder() + QStringLiteral("Presvo.ini"),
             "; station settings\r\n[Base]\r\nComputerNo=07\r\nDataBaseLocationPath=\r\n"
             "this line is damaged\r\n  課程編號長度 = 13 \r\n[BASE]\r\nCompany "
             "ID=42\r\n[FormSize]\r\nFmPresvo_top=5\r\n");
    // One lookup and its result: "empty" is the answer for a key that stands there without a
    // value, "def" the answer for a key that is absent. DataBaseLocationPath is present without a
    // value, so its "empty" text wins over the default path.
    struct Case {
        const char* section;
        const char* key;
        const char* empty;
        const char* def;
        const char* want;
    } cases[] = {
        {"Base", "ComputerNo", "", "00", "07"},
        {"base", "COMPUTERNO", "", "00", "07"},                    // case-insensitive names
        {"Base", "DataBaseLocationPath", "", "C:\\PresvoDAP", ""}, // present but empty: the empty value
        {"Base", "員工編號長度", "0", "6", "6"},                   // absent: the default
        {"Base", "課程編號長度", "", "11", "13"},                  // Chinese key, blanks trimmed
        {"Base", "Company ID", "", "12345678", "42"},              // "BASE" is the same section
        {"FormSize", "ComputerNo", "", "x", "x"},                  // keys belong to their section
        {"Base", "this line is damaged", "", "d", "d"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadIni(QString::fromUtf8(c.section), QString::fromUtf8(c.key), QString::fromUtf8(c.empty),
                          QString::fromUtf8(c.def)),
                  QString::fromUtf8(c.want))
            << c.section << "/" << c.key;
    IniFile ini(p.folder() + QStringLiteral("Presvo.ini"));
    writeAll(p.folder() + QStringLiteral("Presvo.ini"), "[Base]\r\n員工編號長度=\r\n");
    // The same key gave the default 6 above, when it was absent. Now it stands in the file without
    // a value, so the answer is the "empty" argument 0, which also shows that a file changed after
    // earlier reads is read afresh.
    EXPECT_EQ(ReadIni(QStringLiteral("Base"), QStringLiteral("員工編號長度"), QStringLiteral("0"),
                      QStringLiteral("6")),
              QStringLiteral("0"));
}

TEST(IniFile, WriteKeepsOtherLinesAndSurvivesReadBack)
{
    TestProgram p(false);
    const QString path = p.folder() + QStringLiteral("Presvo.ini");
    EXPECT_EQ(ReadIni(QStringLiteral("Base"), QStringLiteral("ComputerNo"), QString(), QStringLiteral("00")),
              QStringLiteral("00")); // missing file reads as empty
    // Holds what a rewrite could lose: a comment, a line without an equals sign, a blank line and
    // a second section.
    writeAll(path,
             "; keep me\r\n[Base]\r\nComputerNo=01\r\ngarbage without equals\r\n\r\n[Other]\r\nx=1\r\n");
    // Section and key differ in case from the file's; the read of "ComputerNo" below must still
    // find 02.
    ASSERT_TRUE(WriteIni(QStringLiteral("BASE"), QStringLiteral("computerno"), QStringLiteral("02")));
    ASSERT_TRUE(
        WriteIni(QStringLiteral("Base"), QStringLiteral("影像子目錄分類依據"), QStringLiteral("課程編號")));
    // The blank at the end of this key belongs to its name. It is checked in the raw text below,
    // because reading trims the blanks around a key.
    ASSERT_TRUE(WriteIni(QStringLiteral("Base"), QStringLiteral("DB Version "), QStringLiteral("2026.12.1")));
    // This section is not in the file yet, so the write has to create it.
    ASSERT_TRUE(WriteIni(QStringLiteral("課程基本資料"), QStringLiteral("地點"), QStringLiteral("會議室")));
    // An empty value is still written as a key, so the read below answers with the empty string
    // and not with its default "x".
    ASSERT_TRUE(WriteIni(QStringLiteral("Base"), QStringLiteral("imeName"), QString()));

    EXPECT_EQ(ReadIni(QStringLiteral("Base"), QStringLiteral("ComputerNo")), QStringLiteral("02"));
    EXPECT_EQ(ReadIni(QStringLiteral("Base"), QStringLiteral("影像子目錄分類依據")),
              QStringLiteral("課程編號"));
    EXPECT_EQ(ReadIni(QStringLiteral("課程基本資料"), QStringLiteral("地點")), QStringLiteral("會議室"));
    EXPECT_EQ(ReadIni(QStringLiteral("Base"), QStringLiteral("imeName"), QString(), QStringLiteral("x")),
              QString());
    EXPECT_EQ(ReadIni(QStringLiteral("Other"), QStringLiteral("x")), QStringLiteral("1"));
    // Kept for two uses: the checks of single lines that follow, and the comparison at the end
    // which proves that refused writes left the file alone.
    const QString text = readAll(path);
    EXPECT_TRUE(text.contains(QStringLiteral("; keep me")));
    EXPECT_TRUE(text.contains(QStringLiteral("garbage without equals")));
    EXPECT_TRUE(text.contains(QStringLiteral("DB Version =2026.12.1"))) << qPrintable(text);
    // Keys of a section stay inside it: the new key lands before "[Other]".
    EXPECT_LT(text.indexOf(QStringLiteral("影像子目錄分類依據")), text.indexOf(QStringLiteral("[Other]")));
    // A line break inside a value would write a line of its own choosing: refused, nothing written.
    for (const char* value : {"x\nSystemManagerOn=True", "x\r\n[Base]", "x\r"})
        EXPECT_FALSE(
            WriteIni(QStringLiteral("Base"), QStringLiteral("Company Name"), QString::fromLatin1(value)))
            << value;
    // A line break in the section name is refused just as one in a value is.
    EXPECT_FALSE(WriteIni(QStringLiteral("Base\n"), QStringLiteral("a"), QStringLiteral("b")));
    EXPECT_EQ(readAll(path), text);
}

// A program with the right to set the clock takes nothing from the environment that chooses its
// settings files or plug-ins; an ordinary one keeps its environment.
TEST(IniFile, SecureExecutionDropsTheEnvironmentThatChoosesSettingsAndPlugins)
{
    EXPECT_FALSE(SecureExecution()); // the tests run without extra rights
    qputenv("PRESVO_HOME", "/elsewhere");
    qputenv("QT_PLUGIN_PATH", "/elsewhere/plugins");
    // With false the call must leave the variables as they are.
    DropUnsafeEnvironment(false);
    EXPECT_EQ(qgetenv("PRESVO_HOME"), QByteArray("/elsewhere"));
    // Taken before DISPLAY and LC_TIME are overwritten and the rest is dropped, so that the end of
    // the test can restore these values for the tests that run later in the same process.
    const QProcessEnvironment before = QProcessEnvironment::systemEnvironment();
    qputenv("GST_PLUGIN_PATH_1_0", "/elsewhere/gst");
    qputenv("ANY_OTHER", "x");
    qputenv("DISPLAY", ":7");
    qputenv("LC_TIME", "zh_TW.UTF-8");
    DropUnsafeEnvironment(true);
    // Only the allow-list stays.
    for (const char* gone :
         {"PRESVO_HOME", "QT_PLUGIN_PATH", "GST_PLUGIN_PATH_1_0", "ANY_OTHER", "LD_PRELOAD"})
        EXPECT_FALSE(qEnvironmentVariableIsSet(gone)) << gone;
    EXPECT_EQ(qgetenv("DISPLAY"), QByteArray(":7"));
    EXPECT_EQ(qgetenv("LC_TIME"), QByteArray("zh_TW.UTF-8"));
    // The check from the other side: whatever is left, including variables of the machine that
    // runs the tests, must satisfy the same predicate.
    for (const QString& k : QProcessEnvironment::systemEnvironment().keys())
        EXPECT_TRUE(SafeUnderSecureExecution(k)) << k.toStdString();
    // Clears everything before restoring, because putting back old values removes nothing: on a
    // machine without DISPLAY, ":7" would otherwise stay set. The key list is a copy, so unsetting
    // does not disturb the loop.
    for (const QString& k : QProcessEnvironment::systemEnvironment().keys())
        qunsetenv(k.toLocal8Bit().constData());
    for (const QString& k : before.keys())
        qputenv(k.toLocal8Bit().constData(), before.value(k).toLocal8Bit());
    // Qt's own options are refused; the program's own and the start arguments are not.
    const QList<ProgramOption> own{{QStringLiteral("verify-evidence"), QStringLiteral("FILE"), QString()},
                                   {QStringLiteral("set-admin-password"), QString(), QString()}};
    // "refused" is the offending argument as typed, or empty when the line is accepted. The first
    // line holds two Qt options and the earlier one is reported. "-weird.zip" begins with a dash
    // but is the FILE value of the option before it, so it passes.
    const struct {
        QStringList args;
        const char* refused;
    } lines[] = {{{"Presvo", "-platformpluginpath", "/tmp/x", "-platform", "evil"}, "-platformpluginpath"},
                 {{"Presvo", "start", "-style=x"}, "-style=x"},
                 {{"Presvo", "--verify-evidence", "-weird.zip"}, ""},
                 {{"Presvo", "--version"}, ""},
                 {{"Presvo", "start", "arguments"}, ""}};
    for (const auto& l : lines)
        EXPECT_EQ(OptionRefusedUnderSecureExecution(l.args, own), QString::fromLatin1(l.refused))
            << l.args.join(' ').toStdString();
}

TEST(IniFile, TextToBoolAsThePlatformConverts)
{
    bool ok = false;
    EXPECT_TRUE(TextToBool(QStringLiteral("True"), &ok));
    EXPECT_TRUE(ok);
    EXPECT_FALSE(TextToBool(QStringLiteral("FALSE"), &ok));
    EXPECT_TRUE(TextToBool(QStringLiteral("-1"), &ok));
    EXPECT_FALSE(TextToBool(QStringLiteral("0"), &ok));
    EXPECT_TRUE(ok);
    // The result is ignored here, as only ok counts for text that is no truth value. ok was true
    // just before, so the call itself must set it to false.
    TextToBool(QStringLiteral("yes"), &ok);
    EXPECT_FALSE(ok);
}

TEST(AdminPassword, HashedAndLegacyBase64Forms)
{
    const QString hash = HashAdminPassword(QStringLiteral("管理員2024"));
    // This encoded form carries its own salt and parameters, so a password can be checked against
    // the string alone although two hashes of one password differ.
    ASSERT_TRUE(hash.startsWith(QStringLiteral("$argon2id$")));
    EXPECT_NE(hash, HashAdminPassword(QStringLiteral("管理員2024"))); // salted
    EXPECT_TRUE(AdminPasswordMatches(QStringLiteral("管理員2024"), hash));
    EXPECT_FALSE(AdminPasswordMatches(QStringLiteral("管理員2025"), hash));
    // Earlier editions' Base64 of the UTF-8 bytes never matches as it stands (a clerk could write
    // it); it is hashed where it stands at the first start (KeepAdminPassword).
    const QString legacy = QString::fromLatin1(QStringLiteral("secret").toUtf8().toBase64());
    EXPECT_FALSE(AdminPasswordMatches(QStringLiteral("secret"), legacy));
    // Typing the stored text itself does not open it either, and an empty stored value does not
    // match an empty password.
    EXPECT_FALSE(AdminPasswordMatches(legacy, legacy));
    EXPECT_FALSE(AdminPasswordMatches(QString(), QString()));
}

TEST(Deployment, DefaultsAndOverrides)
{
    TestProgram p(false);
    // There is no deployment.ini yet, so these are the built-in values.
    Deployment d = Deployment::load(p.folder());
    EXPECT_EQ(d.databasePassword, QStringLiteral("松風竹影梅香蘭韻菊霜柳絮桃紅李白杏"));
    EXPECT_EQ(d.systemManagerCode, QStringLiteral("雪嶺松濤暮鼓"));
    const QString path = p.folder() + QStringLiteral("deployment.ini");
    writeAll(path, "[Deployment]\nDatabasePassword=another\n");
    // Opens the file to group and others on purpose: loading it is expected to take both read
    // rights away, as the permission check below shows.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                    QFileDevice::ReadOther);
    EXPECT_EQ(Deployment::load(p.folder()).databasePassword, QStringLiteral("another"));
    EXPECT_EQ(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());
}
// A packaged installation: the program folder's marker names the machine's settings folder, where
// the settings and the deployment live (the deployment stays readable by the package's group),
// and the administration password's hash is a file of root's beside them, not in the settings.
TEST(Deployment, APackagedInstallationKeepsItsSettingsInTheMachinesFolder)
{
    TestProgram p(false);
    QTemporaryDir etc;
    // The marker's path ends in a line break and has no closing slash; the settings folder must
    // come out without the break and with the slash.
    writeAll(p.folder() + QStringLiteral("settings-folder"), etc.path().toUtf8() + "\n");
    initAppState(p.folder(), &p.clock, &p.dialogs);
    EXPECT_EQ(appState().SettingsFolder, etc.path() + QLatin1Char('/'));
    EXPECT_TRUE(appState().packaged());
    ASSERT_TRUE(WriteIni(QStringLiteral("Base"), QStringLiteral("ComputerNo"), QStringLiteral("03")));
    EXPECT_TRUE(
        readAll(etc.filePath(QStringLiteral("Presvo.ini"))).contains(QStringLiteral("ComputerNo=03")));
    EXPECT_FALSE(QFile::exists(p.folder() + QStringLiteral("Presvo.ini")));
    const QString deployment = etc.filePath(QStringLiteral("deployment.ini"));
    writeAll(deployment, "[Deployment]\nDatabasePassword=machine\n");
    QFile::setPermissions(deployment,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    // The program folder is passed, yet the value comes from the machine's folder.
    EXPECT_EQ(Deployment::load(p.folder()).databasePassword, QStringLiteral("machine"));
    EXPECT_TRUE(QFile::permissions(deployment) & QFileDevice::ReadGroup);

    const QString hash = HashAdminPassword(QStringLiteral("desk"));
    const QString error = StoreAdminPasswordHash(hash);
    // The outcome depends on who runs the tests: an ordinary user gets a message that mentions
    // sudo, root gets an empty text, meaning success, and the file is then checked.
    if (::getuid() != 0) {
        EXPECT_TRUE(error.contains(QStringLiteral("sudo"))) << error.toStdString();
    } else {
        EXPECT_EQ(error, QString());
        EXPECT_EQ(StoredAdminPasswordHash(), hash);
        EXPECT_EQ(QFileInfo(etc.filePath(QStringLiteral("admin-password"))).ownerId(), 0u);
        // The group may read the hash but not write it; others may do neither.
        EXPECT_EQ(QFile::permissions(etc.filePath(QStringLiteral("admin-password"))) &
                      (QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther),
                  QFileDevice::Permissions());
    }
    EXPECT_EQ(ReadIni(QStringLiteral("Base"), QStringLiteral("system pass")), QString());
    // Without the marker, the program folder as before.
    QFile::remove(p.folder() + QStringLiteral("settings-folder"));
    // Sets the shared state up again, so it no longer counts as packaged when the temporary folder
    // is deleted at the end of the test.
    initAppState(p.folder(), &p.clock, &p.dialogs);
    EXPECT_FALSE(appState().packaged());
}
} // namespace
