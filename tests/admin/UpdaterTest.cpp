// The updater against a real HTTPS update service on loopback: the version check, the download
// with its failures, the package check that keeps every altered, unsigned or foreign package out,
// the hand-over to the install copier, and the package build of system-manager mode.
#include "admin/Updater.h"
#include "NginxService.h"
#include "UpdateService.h"
#include "UpdateSupport.h"
#include "ZipSupport.h"
#include "admin/UpdateRules.h"
#include "common/IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{
// An installed station at 1.0.9.0 that trusts the service's certificate authority and knows its
// publisher's key; its working database folder is "data" beside the program folder.
class UpdaterTest : public ::testing::Test
{
protected:
    // Lays out the station's files before the first updater exists. A failed ASSERT here makes
    // gtest skip the test body, so no test runs against a service that did not come up. A test
    // that needs other settings writes them over these before it calls start().
    void SetUp() override
    {
        ASSERT_TRUE(service_.ok());
        WriteBytes(program_ + QStringLiteral("Presvo"), ProgramWithVersion("1.0.9.0"));
        WriteBytes(program_ + QStringLiteral("Hastrel"), "the installed copier");
        IniFile deployment(program_ + QStringLiteral("deployment.ini"));
        deployment.write(QStringLiteral("Deployment"), QStringLiteral("PublisherKey"),
                         publisher_.publicText());
        deployment.write(QStringLiteral("Deployment"), QStringLiteral("ServiceCaFile"), service_.caFile());
        IniFile(settings()).write(QStringLiteral("Base"), QStringLiteral("DataBaseLocationPath"), work_);
    }

    QString settings() const { return program_ + QStringLiteral("Presvo.ini"); }

    // The updater started with the service's address; every signal it gives is recorded.
    std::unique_ptr<Updater> start(const QString& baseUrl = {})
    {
        // An empty baseUrl selects the address of service_, so an updater made here never has an
        // empty address. The test of the fallback to the station's own settings therefore builds
        // its Updater itself.
        Updater::Start s;
        s.baseUrl = baseUrl.isEmpty() ? service_.baseUrl() : baseUrl;
        auto u = std::make_unique<Updater>(s, program_);
        // All text signals go into the one list shown_, with a prefix for the signal, so a test
        // can check their order across signals as well as their wording. The lambdas hold the
        // fixture's this; the updaters live inside the test bodies and are gone before the fixture
        // is.
        QObject::connect(u.get(), &Updater::statusChanged,
                         [this](const QString& t) { shown_ << "status:" + t; });
        QObject::connect(u.get(), &Updater::notice, [this](const QString& t, bool atButton) {
            shown_ << (atButton ? "notice at button:" : "notice:") + t;
        });
        QObject::connect(u.get(), &Updater::errorBox, [this](const QString& t) { shown_ << "error:" + t; });
        QObject::connect(u.get(), &Updater::message, [this](const QString& t) { shown_ << "message:" + t; });
        QObject::connect(u.get(), &Updater::progressChanged, [this](int p) { progress_ << p; });
        // Set here and never reset, so within one test a successful update has to come last: after
        // it, update() would see its end condition met at once.
        QObject::connect(u.get(), &Updater::copierStarted, [this] { copierStarted_ = true; });
        return u;
    }

    // A package as the system manager builds it: the new copier is a script that leaves a file when
    // it runs.
    QByteArray buildPackage(const QString& password, const Publisher& signer)
    {
        const BuiltPackage built =
            BuildSignedPackage(signer, ProgramWithVersion("1.0.10.0"), ScriptLeaving(startedMarker()),
                               QStringLiteral("1.0.10.0"), password);
        EXPECT_FALSE(built.package.isEmpty());
        return built.package;
    }
    // The marker lies beside the program folder, not in it, so a copier that runs does not alter
    // FolderDigest(program_).
    QString startedMarker() const { return dir_.filePath(QStringLiteral("copier-ran")); }

    // Runs "程式更新" to its end: the copier started or a message.
    void update(Updater& u)
    {
        // The update is offered only after the version check has found a newer version, so
        // PresvoVer.txt must be published before this is called. A failed ASSERT in here ends this
        // helper but not the calling test.
        u.activate();
        ASSERT_TRUE(WaitFor([&] { return u.updateEnabled(); })) << shown_.join('\n').toStdString();
        // Drops what the version check showed, so that afterwards shown_ holds the lines of the
        // update alone and can be compared as a whole.
        shown_.clear();
        u.update();
        // The two ways an update ends: the copier's start, or a "message:" line, which is how each
        // failure in these tests is reported. Status lines in between do not end the wait.
        ASSERT_TRUE(WaitFor([&] {
            return copierStarted_ || std::any_of(shown_.begin(), shown_.end(), [](const QString& s) {
                       return s.startsWith(QLatin1String("message:"));
                   });
        }));
    }

    UpdateService service_;
    // Must stay declared above program_, work_ and runtime_: members are initialised in the order
    // of declaration, and those three take their paths from this folder.
    QTemporaryDir dir_;
    // Ends with a slash, so file names are appended directly; work_ has none, and the tests add it
    // themselves.
    QString program_ = dir_.filePath(QStringLiteral("program/"));
    QString work_ = dir_.filePath(QStringLiteral("data"));
    Publisher publisher_;
    ScopedEnv runtime_{"XDG_RUNTIME_DIR", MakeRuntimeFolder(dir_.filePath(QStringLiteral("run")))};
    QStringList shown_;
    QList<int> progress_;
    bool copierStarted_ = false;
};

// The arguments count only as a full set of three, and are then trimmed. With two or four, even a
// usable name in second place is ignored and the defaults remain.
TEST(UpdaterStart, ArgumentsTakenOnlyAsThree)
{
    const Updater::Start three = Updater::fromArguments({" 繼續教育 ", " Presvo ", " https://u.example/x/ "});
    EXPECT_EQ(three.edition, QStringLiteral("繼續教育"));
    EXPECT_EQ(three.baseUrl, QStringLiteral("https://u.example/x/"));
    // The second argument is "Other" so that the expected "Presvo" can only come from the default.
    for (const QStringList& other :
         {QStringList{"a", "Other"}, QStringList{"a", "Other", "https://x/", "d"}}) {
        const Updater::Start s = Updater::fromArguments(other);
        EXPECT_EQ(s.baseName, QStringLiteral("Presvo"));
        EXPECT_EQ(s.baseUrl, QString());
    }
}

// A packaged installation: the updater asks the service nothing, offers no update and says how
// the package manager updates it.
TEST_F(UpdaterTest, APackagedInstallationIsLeftToThePackageManager)
{
    QTemporaryDir etc;
    // This file in the program folder is what makes the installation count as a packaged one here;
    // it holds the path of a settings folder and a line break.
    WriteBytes(program_ + QStringLiteral("settings-folder"), etc.path().toUtf8() + "\n");
    // A newer version is on offer, so the update stays disabled because of the packaging and not
    // for want of something to install.
    service_.publish(QStringLiteral("PresvoVer.txt"), {200, "1.0.10.0"});
    const qsizetype asked = service_.https().seen().size();
    auto u = start();
    u->activate();
    // The timer is invalid until the first pass starts it, and elapsed() has no defined result
    // before that; hence the isValid() test in front. The loop then handles events for about 100
    // ms, in which a request sent by mistake would reach the service.
    for (QElapsedTimer t; !t.isValid() || t.elapsed() < 100;) { // time for an answer that must not come
        if (!t.isValid()) t.start();
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(u->updateEnabled());
    // An ASSERT, since the next line indexes the list. Only the first entry's text is checked.
    ASSERT_EQ(shown_.size(), 2);
    EXPECT_TRUE(shown_[0].startsWith(QStringLiteral("status:")) && shown_[0].endsWith(PackagedUpdateText()));
    EXPECT_EQ(service_.https().seen().size(), asked);
}

TEST_F(UpdaterTest, VersionCheckByVersionOrder)
{
    const struct {
        const char* what;
        Published published;
        bool enabled;
        QStringList shown;
    } cases[] = {
        {"newer by parts, older as text",
         {200, "1.0.10.0"},
         true,
         {"status:發現新版本 1.0.10.0 (使用中版本 1.0.9.0)",
          "notice at button:您的程式版本不是新版本，請點選更新下載，更新程式"}},
        {"the same with a line break",
         {200, "1.0.9.0\r\n"},
         false,
         {"status:使用中版本 1.0.9.0 已是最新版本", "notice:您的程式版本為最新版本"}},
        {"an empty file", {200, ""}, false, {}},
        {"three parts",
         {200, "1.0.9"},
         false,
         {"error:無法連結至版本檢測網站,請稍後再試", "notice:無法偵測版本序號"}},
        {"not published", // the status line names the reason
         {404, "gone"},
         false,
         {"status:網站找不到要求的資料 (HTTP 404)，請確認連線網址設定或洽系統管理員",
          "error:無法連結至版本檢測網站,請稍後再試", "notice:無法偵測版本序號"}},
    };
    for (const auto& c : cases) {
        service_.publish(QStringLiteral("PresvoVer.txt"), c.published);
        shown_.clear();
        auto u = start();
        EXPECT_EQ(u->installedVersion(), QStringLiteral("1.0.9.0"));
        u->activate();
        u->setObjectName(QString::fromUtf8(c.what));
        // The empty file shows nothing: wait for its request to be answered.
        const int before = service_.requests().size();
        ASSERT_TRUE(WaitFor([&] { return !shown_.isEmpty() || service_.requests().size() > before; }));
        // Several signals can follow one answer, the 404 giving three, so this waits for as many
        // as the row expects. The result is not checked: if one is absent, the comparison below
        // fails and prints the whole list. For the empty row it returns at once.
        WaitFor([&] { return shown_.size() >= c.shown.size(); }, 2000);
        EXPECT_EQ(shown_, c.shown) << c.what;
        EXPECT_EQ(u->updateEnabled(), c.enabled) << c.what;
    }
    // No service at all.
    shown_.clear();
    Updater::Start s;
    s.baseUrl = QStringLiteral("https://127.0.0.1:9/cco/");
    Updater u(s, program_);
    // Only errorBox is connected here, so the list holds the error alone, without the status and
    // notice lines that start() would record.
    QObject::connect(&u, &Updater::errorBox, [this](const QString& t) { shown_ << "error:" + t; });
    u.activate();
    ASSERT_TRUE(WaitFor([&] { return !shown_.isEmpty(); }));
    EXPECT_EQ(shown_, QStringList{"error:無法連結至版本檢測網站,請稍後再試"});
}

// Started from the desktop menu, without arguments: the address the station's update screen uses.
TEST_F(UpdaterTest, WithoutArgumentsTheStationsUpdateAddressIsAsked)
{
    QString address = service_.baseUrl();
    // The address is stored without its final slash, so the updater has to put one in before the
    // file name to reach PresvoVer.txt in that folder.
    if (address.endsWith(QLatin1Char('/'))) address.chop(1);
    IniFile(settings()).write(QStringLiteral("Base"), QStringLiteral("版更網址"), address);
    service_.publish(QStringLiteral("PresvoVer.txt"), {200, "1.0.10.0"});
    // No arguments means an empty baseUrl, which leaves the entry just written to Presvo.ini as
    // the source of the address. start() would have filled in the service's address and hidden
    // this.
    Updater u(Updater::fromArguments({}), program_);
    QObject::connect(&u, &Updater::statusChanged, [this](const QString& t) { shown_ << "status:" + t; });
    u.activate();
    ASSERT_TRUE(WaitFor([&] { return !shown_.isEmpty(); }));
    EXPECT_EQ(shown_.first(), QStringLiteral("status:發現新版本 1.0.10.0 (使用中版本 1.0.9.0)"));
}

TEST_F(UpdaterTest, DownloadFailuresLeaveTheInstallationAsItWas)
{
    service_.publish(QStringLiteral("PresvoVer.txt"), {200, "1.0.10.0\n"});
    // Taken before the first attempt and compared after each one, so a file added, removed or
    // altered in the program folder shows up.
    const QMap<QString, QByteArray> installed = FolderDigest(program_);
    // The version check succeeds in both rows; only the package request fails. Each status has its
    // own message, and the update must be offered again so that the user can retry.
    const struct {
        Published package;
        const char* message;
        bool enabledAgain;
    } cases[] = {
        {{404, "no"}, "message:找不到更新檔案", true},
        {{500, "no"}, "message:您無權限下載檔案", true},
    };
    for (const auto& c : cases) {
        service_.publish(QStringLiteral("PresvoUpdate.zip"), c.package);
        shown_.clear();
        auto u = start();
        update(*u);
        EXPECT_TRUE(shown_.contains(QString::fromUtf8(c.message))) << shown_.join('\n').toStdString();
        EXPECT_EQ(u->updateEnabled(), c.enabledAgain) << c.message;
        EXPECT_FALSE(copierStarted_);
        // Neither the unpack folder nor a partial package may remain, or a later attempt could
        // start from leftovers.
        EXPECT_FALSE(QFileInfo::exists(u->unpackFolder()));
        EXPECT_FALSE(QFileInfo::exists(u->localPackage()));
        EXPECT_EQ(FolderDigest(program_), installed);
    }
    // An answer without a length still downloads, with the bytes received shown.
    service_.publish(QStringLiteral("PresvoUpdate.zip"),
                     {200, buildPackage(QStringLiteral("Kolvreta"), publisher_), true});
    shown_.clear();
    auto u = start();
    QStringList captions;
    // start() does not record captions, so they are collected here, connected before the download
    // begins.
    QObject::connect(u.get(), &Updater::progressCaptionChanged, [&](const QString& t) { captions << t; });
    update(*u);
    EXPECT_TRUE(copierStarted_) << shown_.join('\n').toStdString();
    // Matches a size followed by the end or a comma, such as "下載中... 12.5 KB". With a known length
    // the caption continues with " / " and the total, which this pattern refuses.
    static const QRegularExpression bytesOnly(QStringLiteral("^下載中\\.\\.\\. [0-9.]+ (B|KB|MB)(，|$)"));
    EXPECT_TRUE(std::any_of(captions.begin(), captions.end(), [](const QString& c) {
        return bytesOnly.match(c).hasMatch();
    })) << captions.join('|').toStdString();
}

// A slow service: the caption gives the bytes, the rate and the time left while the bar stands
// near 0; "取消下載" stops it, keeps nothing, and the update can be started again.
TEST_F(UpdaterTest, ASlowDownloadShowsItsRateAndCanBeCancelled)
{
    service_.publish(QStringLiteral("PresvoVer.txt"), {200, "1.0.10.0\n"});
    const QByteArray package = buildPackage(QStringLiteral("Kolvreta"), publisher_);
    // The third value, false, keeps the length in the answer, which the caption needs for the
    // total and the time left.
    service_.publish(QStringLiteral("PresvoUpdate.zip"), {200, package, false, 200});
    auto u = start();
    QStringList captions;
    QList<bool> downloading;
    QObject::connect(u.get(), &Updater::progressCaptionChanged, [&](const QString& t) { captions << t; });
    QObject::connect(u.get(), &Updater::downloadingChanged, [&](bool d) { downloading << d; });
    // The steps of update() are done by hand, because that helper waits for the end and this test
    // has to act in the middle of the download.
    u->activate();
    ASSERT_TRUE(WaitFor([&] { return u->updateEnabled(); }));
    u->update();
    ASSERT_TRUE(WaitFor([&] {
        return !captions.isEmpty() && captions.last().contains(QStringLiteral("約剩"));
    })) << captions.join('|').toStdString();
    // The caption's own form of the size: bytes / 1024 with one decimal, so 1536 bytes would read
    // "1.5 KB". This holds while the package is in the KB range.
    const QString total = QString::number(double(package.size()) / 1024, 'f', 1) + QStringLiteral(" KB");
    EXPECT_TRUE(captions.last().contains(QStringLiteral(" / ") + total + QStringLiteral("，每秒 ")))
        << captions.last().toStdString();
    EXPECT_TRUE(u->downloading());
    u->cancel();
    // No events are handled between cancel() and these checks, so the state, the caption and the
    // button must have changed by the time cancel() returns.
    EXPECT_EQ(downloading, (QList<bool>{true, false}));
    EXPECT_EQ(captions.last(), QStringLiteral("下載已取消"));
    EXPECT_TRUE(u->updateEnabled());
    // A condition that is never true, used to let 400 ms pass with events handled. Data still on
    // its way must not bring the file back.
    WaitFor([] { return false; }, 400); // the service would have gone on sending
    EXPECT_FALSE(QFileInfo::exists(u->localPackage()));
    // Hidden files are listed too, to catch a temporary one. A folder that is gone also gives an
    // empty list.
    EXPECT_TRUE(QDir(u->downloadFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_FALSE(copierStarted_);
    service_.publish(QStringLiteral("PresvoUpdate.zip"), {200, package});
    // The same Updater object is used again on purpose: a cancelled download must leave it able to
    // check, download and install.
    update(*u);
    EXPECT_TRUE(copierStarted_) << shown_.join('\n').toStdString();
}

// The updates as a venue's nginx publishes them, gzip on for every type: the version and the
// package arrive as published and install; from a folder served at 2 KB/s the caption gives the
// rate and the time left and the download is cancelled; a redirect to http is refused as such.
TEST_F(UpdaterTest, FromARealNginxWithGzipASlowRateAndARedirect)
{
    NginxService nginx;
    ASSERT_TRUE(nginx.ok()) << nginx.why().toStdString();
    // Replaces the authority written by SetUp, since nginx has a certificate of its own. It has to
    // happen before start(), and from here on the station is set up for nginx instead of service_.
    IniFile(program_ + QStringLiteral("deployment.ini"))
        .write(QStringLiteral("Deployment"), QStringLiteral("ServiceCaFile"), nginx.caFile());
    for (const char* folder : {"cco", "slow"})
        nginx.publish(QString::fromLatin1(folder), QStringLiteral("PresvoVer.txt"), "1.0.10.0\n");
    nginx.publish(QStringLiteral("cco"), QStringLiteral("PresvoUpdate.zip"),
                  buildPackage(QStringLiteral("Kolvreta"), publisher_));
    // Not a zip at all, which does not matter because the download is cancelled before anything is
    // unpacked. 100000 / 1024 = 97.66, hence the "97.7 KB" below; at 2 KB/s the whole would take
    // nearly 50 seconds, ample time to cancel.
    nginx.publish(QStringLiteral("slow"), QStringLiteral("PresvoUpdate.zip"), QByteArray(100000, 'z'));

    auto slow = start(nginx.baseUrl(QStringLiteral("slow")));
    QStringList captions;
    QObject::connect(slow.get(), &Updater::progressCaptionChanged, [&](const QString& t) { captions << t; });
    slow->activate();
    ASSERT_TRUE(WaitFor([&] { return slow->updateEnabled(); })) << shown_.join('|').toStdString();
    slow->update();
    ASSERT_TRUE(WaitFor([&] {
        return !captions.isEmpty() && captions.last().contains(QStringLiteral("約剩"));
    })) << captions.join('|').toStdString();
    EXPECT_TRUE(captions.last().contains(QStringLiteral(" / 97.7 KB，每秒 ")))
        << captions.last().toStdString();
    slow->cancel();
    EXPECT_TRUE(slow->updateEnabled());
    EXPECT_FALSE(QFileInfo::exists(slow->localPackage()));

    shown_.clear();
    auto moved = start(nginx.baseUrl(QStringLiteral("moved")));
    moved->activate();
    // Waits for the error and not for the first line, because the status that names the reason is
    // shown as a separate entry.
    ASSERT_TRUE(
        WaitFor([&] { return !shown_.isEmpty() && shown_.join('|').contains(QStringLiteral("error:")); }));
    EXPECT_TRUE(shown_.contains(
        QStringLiteral("status:網站把連線轉到不安全的網址 (http://)，已拒絕，請洽系統管理員修正網址")))
        << shown_.join('|').toStdString();

    auto u = start(nginx.baseUrl(QStringLiteral("cco")));
    update(*u);
    EXPECT_TRUE(copierStarted_) << shown_.join('\n').toStdString();
}

TEST_F(UpdaterTest, OnlyAnIntactPackageOfThePublisherReachesTheInstallation)
{
    service_.publish(QStringLiteral("PresvoVer.txt"), {200, "1.0.10.0"});
    const QMap<QString, QByteArray> installed = FolderDigest(program_);
    // The genuine package, and its contents put together again unsigned or altered.
    const QByteArray genuine = buildPackage(QStringLiteral("Kolvreta"), publisher_);
    const QMap<QString, QByteArray> contents =
        publisher_.withManifest({{"Presvo", ProgramWithVersion("1.0.10.0")},
                                 {"Hastrel", ScriptLeaving(startedMarker())},
                                 {"SampleQuendra.mdb", "t"}},
                                "1.0.10.0");
    // Only the signature of the manifest is taken out; the manifest stays, so the refusal is due
    // to the lack of a signature.
    QMap<QString, QByteArray> unsignedContents = contents;
    unsignedContents.remove(QStringLiteral("UpdateManifest.txt.sig"));
    QMap<QString, QByteArray> changed = contents;
    // Changed after the manifest was signed: its signature still fits, and only the comparison of
    // the file with the list can find this. The program must be longer than 350 bytes and hold
    // something other than 'z' there. QMap copies on write, so contents keeps the original.
    changed[QStringLiteral("Presvo")][350] = 'z'; // one byte of the main program
    // Has a key pair of its own, unknown to deployment.ini: the package is well formed and
    // correctly signed, but not by the station's publisher.
    const Publisher stranger;

    const struct {
        const char* what;
        QMap<QString, QByteArray> entries;
        QByteArray package; // used when entries is empty
        const char* message;
    } refused[] = {
        {"unsigned",
         unsignedContents,
         {},
         "message:"
         "更新檔案沒有發行者簽署的檔案清單，可能是舊格式的更新檔案，程式未更新。請向發行者取得新版的更新檔案"
         "。"},
        {"one byte changed", changed, {}, "message:更新檔案與清單不符，檔案可能遭到竄改，程式未更新：Presvo"},
        {"another publisher's key",
         {},
         buildPackage(QStringLiteral("Kolvreta"), stranger),
         "message:更新檔案清單的簽章不符，檔案可能遭到竄改，程式未更新。"},
        {"an older release than the installed one",
         publisher_.withManifest({{"Presvo", ProgramWithVersion("1.0.8.0")}, {"Hastrel", "c"}}, "1.0.8.0"),
         {},
         "message:更新檔案的版本 1.0.8.0 不比使用中的版本 1.0.9.0 新，程式未更新。"},
        {"another password",
         {},
         buildPackage(QStringLiteral("Other123"), publisher_),
         "message:檔案已略過處理\n更新檔案的密碼不符"},
    };
    for (const auto& c : refused) {
        const QString zip = dir_.filePath(QStringLiteral("served.zip"));
        // Entries are zipped here with the password that buildPackage() is given for the genuine
        // package; a ready package is served byte for byte.
        if (c.entries.isEmpty())
            WriteBytes(zip, c.package);
        else
            ASSERT_TRUE(WriteZip(zip, c.entries, QStringLiteral("Kolvreta")));
        service_.publish(QStringLiteral("PresvoUpdate.zip"), {200, ReadBytes(zip)});
        shown_.clear();
        auto u = start();
        update(*u);
        EXPECT_TRUE(shown_.contains(QString::fromUtf8(c.message)))
            << c.what << shown_.join('\n').toStdString();
        EXPECT_FALSE(copierStarted_) << c.what;
        EXPECT_EQ(FolderDigest(program_), installed) << c.what;
        EXPECT_FALSE(QFileInfo::exists(u->unpackFolder())) << c.what;
        EXPECT_FALSE(QFileInfo::exists(u->downloadFolder())) << c.what;
    }
    EXPECT_FALSE(QFileInfo::exists(startedMarker()));

    // The genuine package: downloaded with its progress, the new copier in place and started.
    service_.publish(QStringLiteral("PresvoUpdate.zip"), {200, genuine});
    shown_.clear();
    // The refused packages were downloaded too and left their progress in the list.
    progress_.clear();
    auto u = start();
    update(*u);
    EXPECT_TRUE(copierStarted_) << shown_.join('\n').toStdString();
    EXPECT_EQ(shown_, (QStringList{"status:資料解壓作業", "status:系統程式複製作業"}));
    EXPECT_EQ(progress_.value(0), 0);
    EXPECT_EQ(progress_.last(), 100);
    EXPECT_EQ(ReadBytes(program_ + QStringLiteral("Hastrel")), ScriptLeaving(startedMarker()));
    EXPECT_EQ(ReadBytes(program_ + QStringLiteral("Presvo")),
              ProgramWithVersion("1.0.9.0")); // the copier's part
    EXPECT_EQ(QDir(u->unpackFolder()).entryList(QDir::Files),
              (QStringList{"Presvo", "SampleQuendra.mdb", "UpdateManifest.txt", "UpdateManifest.txt.sig"}));
    EXPECT_FALSE(QFileInfo::exists(u->downloadFolder()));
    // The copier is a process of its own, so its marker can appear some time after copierStarted.
    EXPECT_TRUE(WaitFor([&] { return QFileInfo::exists(startedMarker()); }));
    const QStringList requests = service_.requests();
    // The last three requests belong to this run: the version, a HEAD for the package, then its
    // download. Earlier ones come from the refused rows.
    EXPECT_EQ(
        requests.mid(requests.size() - 3),
        (QStringList{"GET /cco/PresvoVer.txt", "HEAD /cco/PresvoUpdate.zip", "GET /cco/PresvoUpdate.zip"}));
    EXPECT_EQ(service_.https().seen().back().userAgent,
              "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; .NET CLR 1.1.4322)");
}

TEST_F(UpdaterTest, SystemManagerBuildsThePackageWithoutAskingTheService)
{
    IniFile ini(settings());
    // Both entries are written before start(), and systemManagerMode() is checked before the
    // build.
    ini.write(QStringLiteral("Base"), QStringLiteral("SystemManager"), QStringLiteral("雪嶺松濤暮鼓"));
    ini.write(QStringLiteral("Base"), QStringLiteral("SystemManagerOn"), QStringLiteral("True"));
    WriteBytes(program_ + QStringLiteral("SampleQuendra.mdb"), "template");
    auto u = start();
    ASSERT_TRUE(u->systemManagerMode());
    u->activate();
    // Works without waiting: the lines are compared directly after the call. The empty "status:"
    // clears the line about compressing before the result is given.
    u->buildPackage();
    // Without the publisher's secret key nothing is built.
    EXPECT_EQ(
        shown_,
        (QStringList{"status:資料壓縮中...", "status:",
                     "message:未設定發行者私鑰檔 (PublisherSecretKeyFile)，無法簽署程式，未產生更新檔案。"}));
    EXPECT_FALSE(QFileInfo::exists(work_ + QStringLiteral("/PresvoUpdate.zip")));

    publisher_.writeSecretKeyFile(dir_.filePath(QStringLiteral("publisher.key")));
    IniFile(program_ + QStringLiteral("deployment.ini"))
        .write(QStringLiteral("Deployment"), QStringLiteral("PublisherSecretKeyFile"),
               dir_.filePath("publisher.key"));
    shown_.clear();
    // A new updater is started after the key file's path has been written, with the list cleared,
    // so the lines below belong to the second build alone.
    u = start();
    u->activate();
    u->buildPackage();
    const QString package = work_ + QStringLiteral("/PresvoUpdate.zip");
    EXPECT_EQ(shown_,
              (QStringList{"status:資料壓縮中...", "status:", "message:資料壓縮成功！檔案名稱:" + package}));
    // Three files and the manifest, each with its signature, make eight entries; the next check
    // expects AES-256 for all eight, the signatures and the manifest included.
    EXPECT_EQ(ZipEntries(package),
              (QStringList{"Hastrel", "Hastrel.sig", "Presvo", "Presvo.sig", "SampleQuendra.mdb",
                           "SampleQuendra.mdb.sig", "UpdateManifest.txt", "UpdateManifest.txt.sig"}));
    EXPECT_EQ(ZipEncryption(package), QList<int>(8, ZIP_EM_AES_256));
    // The package is made from the station's own program, so the version file for publishing
    // carries 1.0.9.0.
    EXPECT_EQ(ReadBytes(work_ + QStringLiteral("/PresvoVer.txt")), QByteArray("1.0.9.0\n"));
    EXPECT_FALSE(u->updateEnabled());
    // Covers both updaters of this test: activate() in this mode sends no version request.
    EXPECT_TRUE(service_.requests().isEmpty());
}
} // namespace
