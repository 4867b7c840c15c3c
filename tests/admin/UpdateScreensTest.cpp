// The version update screen of the main program and the updater's window, offscreen, against a
// real HTTPS update service on loopback.
#include "GuiSupport.h"
#include "TestSupport.h"
#include "UpdateService.h"
#include "UpdateSupport.h"
#include "ZipSupport.h"
#include "admin/AdminMenu.h"
#include "admin/UpdateRules.h"
#include "admin/UpdateScreen.h"
#include "admin/UpdaterWindow.h"
#include "common/AppState.h"
#include "common/IniFile.h"

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace
{
class UpdateScreensTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without
        // its service.
        ASSERT_TRUE(service_.ok());
        program_.pointDataFolders();
        appState().ProgramVersion = QStringLiteral("1.0.9.0");
        // The program file carries the same version as appState(), so what is shown and what is
        // built from the file agree.
        WriteBytes(folder() + QStringLiteral("Presvo"), ProgramWithVersion("1.0.9.0"));
        WriteBytes(folder() + QStringLiteral("Hastrel"), "the installed copier");
        IniFile deployment(folder() + QStringLiteral("deployment.ini"));
        const QString s = QStringLiteral("Deployment");
        deployment.write(s, QStringLiteral("PublisherKey"), publisher_.publicText());
        // Names the CA file for the loopback service, whose certificate no public authority has
        // issued.
        deployment.write(s, QStringLiteral("ServiceCaFile"), service_.caFile());
        QString base = service_.baseUrl();
        // The setting holds the address without its last character, while the updater's Start
        // further down takes it whole.
        base.chop(1);
        WriteIni(QStringLiteral("Base"), QStringLiteral("版更網址"), base);
    }

    QString folder() const { return program_.folder(); }
    QString work() const { return program_.dataFolder(); }
    // Works for any window with a label named statusLine; a window without one would crash here,
    // as the pointer is not tested.
    QString status(QWidget* w) const { return w->findChild<QLabel*>(QStringLiteral("statusLine"))->text(); }
    QString startedMarker() const { return program_.dir_.filePath(QStringLiteral("copier-ran")); }

    // A package of the publisher whose install copier leaves a file when it runs.
    QByteArray package(const QString& password)
    {
        // The packaged copier is a script that writes startedMarker(), so that file appearing
        // proves that the new Hastrel was really started.
        const BuiltPackage built =
            BuildSignedPackage(publisher_, ProgramWithVersion("1.0.10.0"), ScriptLeaving(startedMarker()),
                               QStringLiteral("1.0.10.0"), password);
        EXPECT_FALSE(built.package.isEmpty());
        return built.package;
    }

    TestProgram program_;
    UpdateService service_;
    Publisher publisher_;
    // Has to stay below program_, whose folder it uses; members are initialised in the order of
    // declaration.
    ScopedEnv runtime_{"XDG_RUNTIME_DIR", MakeRuntimeFolder(program_.dir_.filePath(QStringLiteral("run")))};
};

TEST_F(UpdateScreensTest, VersionCheckOfTheScreen)
{
    const struct {
        const char* what;
        Published published;
        const char* status;
        bool download;
        // The dialog texts in order; the 404 row expects three: the code, the library's wording
        // (blanked before comparing) and the body of the answer.
        QStringList messages;
    } cases[] = {
        {"newer by parts, older as text", {200, "1.0.10.0"}, "最新版本:1.0.10.0", true, {}},
        {"the same with a line break", {200, "1.0.9.0\r\n"}, "已經是最新版本", false, {}},
        {"an empty file", {200, ""}, "已經是最新版本", false, {}},
        {"not published", {404, "gone"}, "網路連結失敗", false, {"404", "", "gone"}},
    };
    for (const auto& c : cases) {
        service_.publish(QStringLiteral("PresvoVer.txt"), c.published);
        program_.dialogs.shown.clear();
        // A new screen for each row, so no status or button is carried over from the last check.
        UpdateScreen screen;
        screen.activate();
        EXPECT_EQ(UnnamedControls(&screen), QStringList());
        // The request is answered through the event loop, so straight after activate() the screen
        // must still say that it is checking.
        EXPECT_EQ(status(&screen), QStringLiteral("版本偵測中..."));
        ASSERT_TRUE(WaitFor([&] { return status(&screen) != QStringLiteral("版本偵測中..."); })) << c.what;
        EXPECT_EQ(status(&screen), QString::fromUtf8(c.status)) << c.what;
        // The screen is never shown, so isVisible() would be false throughout; isVisibleTo asks
        // whether the button would appear along with its parent.
        EXPECT_EQ(screen.findChild<QPushButton*>(QStringLiteral("downloadButton"))->isVisibleTo(&screen),
                  c.download)
            << c.what;
        QStringList shown = program_.dialogs.texts();
        if (shown.size() == 3) shown[1].clear(); // the network library's own wording
        EXPECT_EQ(shown, c.messages) << c.what;
        if (c.download) SaveScreenshot(&screen, QStringLiteral("update-screen"));
    }
    EXPECT_EQ(service_.https().seen().back().userAgent,
              "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
              "Chrome/93.0.4577.63 Safari/537.36");
    EXPECT_EQ(service_.https().seen().back().accept,
              "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
    EXPECT_EQ(service_.https().seen().back().acceptEncoding, "identity"); // the bytes as published

    // No service: the check ends, said in Chinese with what to do; the transfer's text follows.
    WriteIni(QStringLiteral("Base"), QStringLiteral("版更網址"), QStringLiteral("https://127.0.0.1:9/cco"));
    program_.dialogs.shown.clear();
    UpdateScreen screen;
    screen.activate();
    ASSERT_TRUE(WaitFor([&] { return !program_.dialogs.shown.empty(); }));
    EXPECT_EQ(status(&screen), QStringLiteral("版本偵測失敗"));
    const QStringList lines = program_.dialogs.shown.back().text.split(QLatin1Char('\n'));
    // The first two lines are fixed wording; the third comes from the network library and is only
    // counted.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("無法連結至版本檢測網站,請稍後再試"));
    EXPECT_EQ(lines[1], QStringLiteral("網站拒絕連線或中斷連線，請稍後再試"));

    // A redirect from https to http: refused, and named as such.
    QString base = service_.baseUrl();
    base.chop(1);
    WriteIni(QStringLiteral("Base"), QStringLiteral("版更網址"), base);
    // For a 302 the second value is the address to go to, not a body.
    service_.publish(QStringLiteral("PresvoVer.txt"), {302, "http://127.0.0.1:9/PresvoVer.txt"});
    program_.dialogs.shown.clear();
    UpdateScreen redirected;
    redirected.activate();
    ASSERT_TRUE(WaitFor([&] { return !program_.dialogs.shown.empty(); }));
    const QStringList told = program_.dialogs.texts();
    EXPECT_TRUE(std::any_of(told.begin(), told.end(), [](const QString& t) {
        return t.startsWith(
            QStringLiteral("網站把連線轉到不安全的網址 (http://)，已拒絕，請洽系統管理員修正網址"));
    })) << told.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(screen.windowTitle(), QStringLiteral(" 版本更新作業      使用中版本::1.0.9.0"));
}

// A packaged installation is root's: its update screen asks nothing of the service and points at
// the package manager, and writes nothing.
TEST_F(UpdateScreensTest, APackagedInstallationIsUpdatedByThePackageManager)
{
    QTemporaryDir etc;
    // A settings-folder file beside the program, holding the path of another folder, is what makes
    // this a packaged installation. initAppState has to run after it is written in order to find
    // it.
    WriteBytes(folder() + QStringLiteral("settings-folder"), etc.path().toUtf8() + "\n");
    initAppState(folder(), &program_.clock, &program_.dialogs);
    const qsizetype asked = service_.https().seen().size();
    UpdateScreen screen;
    screen.activate();
    EXPECT_TRUE(status(&screen).endsWith(PackagedUpdateText())) << status(&screen).toStdString();
    EXPECT_FALSE(screen.findChild<QPushButton*>(QStringLiteral("downloadButton"))->isVisibleTo(&screen));
    // Keeps the event loop running for a moment, so that a request sent by mistake would arrive
    // and be counted.
    QTest::qWait(100);
    EXPECT_EQ(service_.https().seen().size(), asked);
    EXPECT_TRUE(program_.dialogs.texts().isEmpty());
}

TEST_F(UpdateScreensTest, DownloadInstallsTheCopierAndEndsTheProgram)
{
    service_.publish(QStringLiteral("PresvoVer.txt"), {200, "1.0.10.0"});
    const QMap<QString, QByteArray> installed = FolderDigest(folder());

    // The updater's encrypted package cannot be read here: refused, nothing changed.
    service_.publish(QStringLiteral("PresvoUpdate.zip"), {200, package(QStringLiteral("Kolvreta"))});
    {
        UpdateScreen screen;
        QSignalSpy ended(&screen, &UpdateScreen::endRequested);
        screen.activate();
        ASSERT_TRUE(WaitFor([&] { return status(&screen).startsWith(QStringLiteral("最新版本")); }));
        // The package is encrypted and the screen has no password for it. The refusal has to leave
        // the program folder as it was, remove the zip and the unpack folder, and not ask the
        // program to end.
        Click(&screen, "downloadButton");
        ASSERT_TRUE(WaitFor([&] { return !program_.dialogs.shown.empty(); }));
        EXPECT_EQ(program_.dialogs.texts(), QStringList{"檔案已略過處理\n更新檔案的密碼不符"});
        EXPECT_EQ(ended.count(), 0);
        EXPECT_EQ(FolderDigest(folder()), installed);
        EXPECT_FALSE(QFileInfo::exists(screen.unpackFolder()));
        EXPECT_FALSE(QFileInfo::exists(screen.packagePath()));
    }

    // The screen's own package, once with its length (percentages) and once without.
    for (const bool withoutLength : {false, true}) {
        // Both this marker and Hastrel are reset, otherwise the second pass would succeed on what
        // the first one left.
        QFile::remove(startedMarker());
        WriteBytes(folder() + QStringLiteral("Hastrel"), "the installed copier");
        service_.publish(QStringLiteral("PresvoUpdate.zip"), {200, package(QString()), withoutLength});
        program_.dialogs.shown.clear();
        UpdateScreen screen;
        QSignalSpy ended(&screen, &UpdateScreen::endRequested);
        screen.activate();
        ASSERT_TRUE(WaitFor([&] { return status(&screen).startsWith(QStringLiteral("最新版本")); }));
        screen.download();
        // Waits for a dialog as well as for the end request, so a failure shows its message in the
        // next check and does not just time out.
        ASSERT_TRUE(WaitFor([&] { return ended.count() > 0 || !program_.dialogs.shown.empty(); }));
        EXPECT_EQ(program_.dialogs.texts(), QStringList());
        EXPECT_EQ(status(&screen), QStringLiteral("系統程式複製作業"));
        // Without a length there is no percentage to work out, so the bar stays at 0 even though
        // the download has finished.
        EXPECT_EQ(screen.findChild<QProgressBar*>()->value(), withoutLength ? 0 : 100);
        EXPECT_EQ(ReadBytes(folder() + QStringLiteral("Hastrel")), ScriptLeaving(startedMarker()));
        EXPECT_EQ(
            QDir(screen.unpackFolder()).entryList(QDir::Files),
            (QStringList{"Presvo", "SampleQuendra.mdb", "UpdateManifest.txt", "UpdateManifest.txt.sig"}));
        // The copier runs as a process of its own, so its file may appear some time after the
        // screen has asked to end.
        EXPECT_TRUE(WaitFor([&] { return QFileInfo::exists(startedMarker()); }));
    }
}

// A slow service: the status line gives the rate and the time left; "取消下載" stops it, keeps
// nothing and offers the download again.
TEST_F(UpdateScreensTest, ASlowDownloadCanBeCancelled)
{
    service_.publish(QStringLiteral("PresvoVer.txt"), {200, "1.0.10.0"});
    // The length is sent (false), because the time left cannot be worked out without a total.
    service_.publish(QStringLiteral("PresvoUpdate.zip"), {200, package(QString()), false, 200});
    UpdateScreen screen;
    screen.activate();
    ASSERT_TRUE(WaitFor([&] { return status(&screen).startsWith(QStringLiteral("最新版本")); }));
    Click(&screen, "downloadButton");
    auto* cancel = screen.findChild<QPushButton*>(QStringLiteral("cancelButton"));
    EXPECT_TRUE(cancel->isVisibleTo(&screen));
    // The time left first appears once a second has passed and some bytes have come, so this wait
    // also makes sure that the download is under way.
    ASSERT_TRUE(WaitFor([&] { return status(&screen).contains(QStringLiteral("約剩")); }))
        << status(&screen).toStdString();
    EXPECT_TRUE(status(&screen).contains(QStringLiteral("，每秒 "))) << status(&screen).toStdString();
    SaveScreenshot(&screen, QStringLiteral("update-slow-download"));
    Click(&screen, "cancelButton");
    // Checked without waiting: cancelling has to take effect within the click.
    EXPECT_EQ(status(&screen), QStringLiteral("下載已取消"));
    EXPECT_FALSE(cancel->isVisibleTo(&screen));
    EXPECT_TRUE(screen.findChild<QPushButton*>(QStringLiteral("downloadButton"))->isVisibleTo(&screen));
    // The condition is never true, so this simply runs the event loop for the given time; a late
    // piece of the transfer could otherwise write the zip after the check.
    WaitFor([] { return false; }, 400);
    EXPECT_FALSE(QFileInfo::exists(screen.packagePath()));
    // A cancelled transfer must not be reported as a network failure.
    EXPECT_TRUE(program_.dialogs.shown.empty());
}

TEST_F(UpdateScreensTest, SystemManagerBuildsAnUnencryptedSignedPackage)
{
    // Set before the screen is created, which then offers the build button and does not start a
    // version check.
    appState().SystemManagerMode = true;
    publisher_.writeSecretKeyFile(folder() + QStringLiteral("publisher.key"));
    IniFile(folder() + QStringLiteral("deployment.ini"))
        .write(QStringLiteral("Deployment"), QStringLiteral("PublisherSecretKeyFile"),
               QStringLiteral("publisher.key"));
    UpdateScreen screen;
    screen.activate();
    EXPECT_EQ(status(&screen), QStringLiteral("訊息"));
    EXPECT_TRUE(screen.findChild<QPushButton*>(QStringLiteral("buildButton"))->isVisibleTo(&screen));
    SaveScreenshot(&screen, QStringLiteral("update-screen-builder"));
    Click(&screen, "buildButton");
    const QString zip = work() + QStringLiteral("/upload/PresvoUpdate.zip");
    // The build is complete when the click returns, and the one dialog shows the path of the
    // finished zip.
    EXPECT_EQ(program_.dialogs.texts(), QStringList{zip});
    EXPECT_EQ(ZipEntries(zip),
              (QStringList{"Hastrel", "Hastrel.sig", "Presvo", "Presvo.sig", "SampleQuendra.mdb",
                           "SampleQuendra.mdb.sig", "UpdateManifest.txt", "UpdateManifest.txt.sig"}));
    // Left unencrypted because the screen itself has no password, as the refused download above
    // shows.
    EXPECT_EQ(ZipEncryption(zip), QList<int>(8, ZIP_EM_NONE));
    EXPECT_EQ(ReadBytes(work() + QStringLiteral("/upload/PresvoVer.txt")), QByteArray("1.0.9.0\n"));
    EXPECT_EQ(QDir(work() + QStringLiteral("/upload/update")).entryList(QDir::Files),
              (QStringList{"Hastrel", "Hastrel.sig", "SampleQuendra.mdb", "SampleQuendra.mdb.sig",
                           "UpdateManifest.txt", "UpdateManifest.txt.sig"}));
    EXPECT_TRUE(service_.requests().isEmpty());
}

TEST_F(UpdateScreensTest, AdministrationMenuOpensTheUpdateScreen)
{
    service_.publish(QStringLiteral("PresvoVer.txt"), {200, "1.0.9.0"});
    AdminMenu menu;
    QString opened;
    // Registered before the click, because the click does not return while the modal screen is
    // open. The handler notes the window's name and final status, then rejects the dialog, which
    // lets the click finish.
    WhenModalOpens([&](QWidget* w) {
        opened = w->objectName();
        WaitFor([&] { return status(w) != QStringLiteral("版本偵測中..."); });
        opened += QLatin1Char(':') + status(w);
        qobject_cast<QDialog*>(w)->reject();
    });
    Click(&menu, "updateButton");
    EXPECT_EQ(opened, QStringLiteral("fmUpdate:已經是最新版本"));
    EXPECT_EQ(menu.findChild<QPushButton*>(QStringLiteral("updateButton"))->text(),
              QStringLiteral("版本更新偵測"));
}

TEST_F(UpdateScreensTest, UpdaterWindowShowsItsNoticesAndKeepsItsPlace)
{
    service_.publish(QStringLiteral("PresvoVer.txt"), {200, "1.0.10.0"});
    // A position that is not a number must give one error dialog and still let the window open and
    // check the version.
    WriteIni(QStringLiteral("FormSize"), QStringLiteral("frmUpDataD7_top"), QStringLiteral("abc"));
    Updater::Start start;
    start.baseUrl = service_.baseUrl();
    {
        UpdaterWindow window(start, folder());
        window.show();
        auto* update = window.findChild<QPushButton*>(QStringLiteral("updateButton"));
        // The button is enabled once the version check has found a newer release, so this also
        // waits for the answer.
        ASSERT_TRUE(WaitFor([&] { return update->isEnabled(); }));
        EXPECT_EQ(window.noticeText(),
                  QStringLiteral("訊息提示\n您的程式版本不是新版本，請點選更新下載，更新程式"));
        EXPECT_EQ(program_.dialogs.texts(), QStringList{"EConvertError\n'abc' is not a valid integer value"});
        EXPECT_FALSE(window.findChild<QPushButton*>(QStringLiteral("buildButton"))->isVisible());
        EXPECT_EQ(window.windowTitle(), QStringLiteral("版本偵測 下載  更新程式"));
        EXPECT_EQ(UnnamedControls(&window), QStringList());
        SaveScreenshot(&window, QStringLiteral("updater"));
        // The left edge of 40 is what has to turn up in the settings after closing.
        window.setGeometry(40, 60, 700, 220);
        // Closes through the window's own action, the path on which the position is saved.
        window.findChild<QAction*>(QStringLiteral("closeAction"))->trigger();
    }
    EXPECT_EQ(ReadIni(QStringLiteral("FormSize"), QStringLiteral("frmUpDataD7_left")), QStringLiteral("40"));

    // System-manager mode: the build button, no question to the service.
    WriteIni(QStringLiteral("Base"), QStringLiteral("SystemManager"), QStringLiteral("雪嶺松濤暮鼓"));
    WriteIni(QStringLiteral("Base"), QStringLiteral("SystemManagerOn"), QStringLiteral("True"));
    // Counted after the first window's requests, so any increase would come from the second
    // window.
    const int asked = service_.requests().size();
    UpdaterWindow window(start, folder());
    window.show();
    QTest::qWait(200);
    EXPECT_TRUE(window.findChild<QPushButton*>(QStringLiteral("buildButton"))->isVisible());
    EXPECT_FALSE(window.findChild<QPushButton*>(QStringLiteral("updateButton"))->isEnabled());
    EXPECT_EQ(service_.requests().size(), asked);
}
} // namespace
