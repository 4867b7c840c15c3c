// The web service client against a real HTTPS service on loopback.
#include "service/ServiceClient.h"
#include "HttpsService.h"
#include "TestSupport.h"

#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>

namespace
{
// The handlers registered in SetUp answer from the members below, so a test changes what the
// service says by setting a member before its next call. Handlers also record the requests, and a
// test reads them back with seen() to check what was really sent. wait() turns the client's
// callbacks into plain return values.
class ServiceClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service_.ok()) << "openssl could not make the test certificates";
        // The handlers are registered before start(), so that no request can arrive while the
        // table of routes is still changing.
        auto& s = service_.server();
        s.Get("/cco/sctstulist/api/getCheckToken", [this](const httplib::Request& r, httplib::Response& res) {
            service_.record(r);
            res.set_header("Set-Cookie", "JSESSIONID=abc123; Path=/");
            // The token contains a blank on purpose: it has to be encoded wherever the client puts
            // it into an address.
            res.set_content(R"({"token":"T-1 2"})", "application/json");
        });
        s.Get(R"(/cco/sctstulist/getPkiStat/(.+))",
              [this](const httplib::Request& r, httplib::Response& res) {
                  service_.record(r);
                  // Read when the request comes in, not when the handler is registered, so a test
                  // can change the answer between two calls on the same client.
                  res.set_content(pkiAnswer_, "application/json");
              });
        s.Get(R"(/cco/sctcls/api/list2/(.+))", [this](const httplib::Request& r, httplib::Response& res) {
            service_.record(r);
            res.set_content(classList_, "application/json");
        });
        s.Get("/cco/api/getToken", [this](const httplib::Request& r, httplib::Response& res) {
            service_.record(r);
            // Longer than the 300 ms that the time-out test allows, and far shorter than the 10
            // seconds of the normal settings.
            if (slow_) std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            res.set_content(R"({"tk":"first","token":"named"})", "application/json");
        });
        s.Get(R"(/cco/sctstulist/stu/api/stuListDoc/(\d+)/(.+))",
              [this](const httplib::Request& r, httplib::Response& res) {
                  service_.record(r);
                  // This class number stands for a service error: status 500 with an HTML page
                  // where the caller expects a document.
                  if (r.matches[1] == "99999999999") {
                      res.status = 500;
                      res.set_content("<html>error</html>", "text/html");
                      return;
                  }
                  res.set_content("\"sno\",\"name\"\nA123456789,王小明\n", "text/plain; charset=utf-8");
              });
        s.Get("/cco/sctstulist/api/downloadZip", [this](const httplib::Request& r, httplib::Response& res) {
            service_.record(r);
            // The length 17 is given because the body contains a zero byte; without it the string
            // would end there and lose its last two bytes.
            if (r.get_param_value("clssno") == "11300000001")
                res.set_content(std::string("PK\x03\x04 zip bytes \x00\x01", 17), "application/zip");
            else
                res.status = 404;
        });
        s.Post("/cco/sctstulist/api/clszip", [this](const httplib::Request& r, httplib::Response& res) {
            service_.record(r);
            res.status = evidenceStatus_;
            res.set_content(evidenceAnswer_, "text/plain");
        });
        s.Post("/cco/sctcls/api/uploadCourse", [this](const httplib::Request& r, httplib::Response& res) {
            service_.record(r);
            res.set_content(r.get_param_value("token") == "good" ? R"({"msg":"OK"})"
                                                                 : R"({"msg":"token 錯誤"})",
                            "application/json");
        });
        service_.start();
    }

    // With trusted set to false the CA file is left empty, so the client knows nothing of the root
    // that signed the test service's certificate.
    ServiceClient::Settings settings(bool trusted = true)
    {
        return {service_.baseUrl(), QStringLiteral("X001"), trusted ? service_.caFile() : QString(), 10000};
    }

    // Runs the event loop until the exchange answers.
    template <class T, class Call> Outcome<T> wait(Call call)
    {
        Outcome<T> got;
        QEventLoop loop;
        // An answer may come during the call itself, before the loop runs. A quit() at that point
        // has no effect, so without this flag exec() would wait for the timer.
        bool answered = false;
        call([&](const Outcome<T>& o) {
            got = o;
            answered = true;
            loop.quit();
        });
        if (!answered) {
            // Ends the wait when no answer comes, so that the test fails at the check below and
            // does not hang. The 20 seconds are well above the client's own limit of 10.
            QTimer::singleShot(20000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        EXPECT_TRUE(answered);
        return got;
    }

    TestProgram program_{false};
    HttpsService service_;
    std::string pkiAnswer_ = R"({"checked":"True"})";
    // The list is in "a", which is second in the text but first by name. A reader that sorts the
    // members would take "b", a string, for the class list.
    std::string classList_ = R"({"b":"x","a":[{"clssno":"11300000001","clsnam":"11300000001行政程序法"}]})";
    // Atomic because the test sets it while the handler reads it on a thread of the service.
    std::atomic<bool> slow_{false};
    int evidenceStatus_ = 200;
    // Blanks and a line end surround the text, so that the upload test can see them trimmed away.
    std::string evidenceAnswer_ = "  上傳成功 \n";
};

TEST_F(ServiceClientTest, CheckTokenPkiStatHeadersAndCookies)
{
    ServiceClient c(settings());
    EXPECT_EQ(c.caError(), QString());
    const Outcome<QString> token = wait<QString>([&](auto done) { c.get_CheckToken(done); });
    ASSERT_TRUE(token.ok()) << token.message.toStdString();
    EXPECT_EQ(*token.value, QStringLiteral("T-1 2"));
    // The blank of the token T-1 2 must appear as %20 in the address of the check page.
    EXPECT_EQ(c.checkPageUrl(*token.value),
              service_.baseUrl() + QStringLiteral("/sctstulist/checkPki?token=T-1%202"));
    const Outcome<bool> checked = wait<bool>([&](auto done) { c.get_PkiStat(*token.value, done); });
    ASSERT_TRUE(checked.ok()) << checked.message.toStdString();
    EXPECT_TRUE(*checked.value);
    pkiAnswer_ = R"({"checked":"False"})";
    EXPECT_FALSE(*wait<bool>([&](auto done) { c.get_PkiStat(*token.value, done); }).value);

    const auto seen = service_.seen();
    // An ASSERT and not an EXPECT, since the lines below index into the list. The three are one
    // request for the token and two for the state of the check.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].params.find("untcod")->second, "X001");
    EXPECT_EQ(seen[1].path, "/cco/sctstulist/getPkiStat/T-1 2"); // sent encoded, read back decoded
    EXPECT_EQ(seen[0].userAgent,
              "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
              "Chrome/93.0.4577.63 Safari/537.36");
    EXPECT_EQ(seen[0].accept, "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
    EXPECT_EQ(seen[1].cookie, "JSESSIONID=abc123"); // the service's cookie goes back within the run
}

TEST_F(ServiceClientTest, PkiCheckedValuesAndTheGuard)
{
    // Accepted are the word true in either case, a JSON true and a number other than 0, quoted or
    // not. False, 0 and an empty text mean no.
    for (const auto& [json, yes] : std::vector<std::pair<const char*, bool>>{{R"("TRUE")", true},
                                                                             {R"("true")", true},
                                                                             {"1", true},
                                                                             {R"("2")", true},
                                                                             {"true", true},
                                                                             {R"("False")", false},
                                                                             {R"("0")", false},
                                                                             {"0", false},
                                                                             {R"("")", false}}) {
        // The value is wrapped in an array because a QJsonDocument holds an object or an array at
        // its top, not a bare value.
        const QJsonDocument d = QJsonDocument::fromJson(QByteArray("[") + json + "]");
        EXPECT_EQ(PkiCheckedValue(d.array().at(0)), yes) << json;
    }
    // The two flags lead to three outcomes: with neither set the user is told to do the check,
    // with just the first set to do it again, and with both set the action proceeds.
    GuardVerdict v = GuardDecision(Protected::ClassList, false, false);
    EXPECT_EQ(v.message, QStringLiteral("請先 【驗自然人憑證】"));
    EXPECT_TRUE(v.newCheck);
    v = GuardDecision(Protected::ClassList, true, false);
    EXPECT_EQ(v.message, QStringLiteral("憑證沒驗過或已逾時 請再 【驗自然人憑證】"));
    EXPECT_TRUE(v.newCheck);
    EXPECT_TRUE(v.clearToken); // only the class list clears the token
    v = GuardDecision(Protected::RecordDownload, true, false);
    EXPECT_TRUE(v.newCheck);
    EXPECT_FALSE(v.clearToken);
    // The roll-call upload is the exception: even with neither flag set it does not ask for a new
    // check.
    v = GuardDecision(Protected::RollCallUpload, false, false);
    EXPECT_FALSE(v.newCheck);
    EXPECT_TRUE(GuardDecision(Protected::Send, true, true).proceed);
}

TEST_F(ServiceClientTest, ClassListIsTheSecondMemberInDocumentOrder)
{
    ServiceClient c(settings());
    const auto list = wait<ServiceClient::ClassList>([&](auto done) { c.get_ClassList(done); });
    ASSERT_TRUE(list.ok()) << list.message.toStdString();
    ASSERT_EQ(list.value->classes.size(), 1);
    EXPECT_EQ(list.value->classes.at(0).toObject().value(QStringLiteral("clssno")).toString(),
              QStringLiteral("11300000001"));
    // The import reads the same member: the second in document order, not the first array by name.
    ASSERT_TRUE(ClassArrayOf(R"({"z":"ok","b":[1,2],"a":[3]})").has_value());
    // Two elements show that "b" was taken, the second member in the text; "a" has one element.
    EXPECT_EQ(ClassArrayOf(R"({"z":"ok","b":[1,2],"a":[3]})")->size(), 2);
    // With a single member there is no second one, so the result is empty even though that member
    // is an array.
    EXPECT_FALSE(ClassArrayOf(R"({"a":[1]})").has_value());
    // Not an array, not JSON, too few members: one text.
    for (const char* bad : {R"({"a":[],"b":"x"})", "<html>busy</html>", R"({"list":[]})", "[]"}) {
        // The same client is used for each bad answer: a string in second place, a page that is
        // not JSON, an object with one member, and an array at the top.
        classList_ = bad;
        const auto o = wait<ServiceClient::ClassList>([&](auto done) { c.get_ClassList(done); });
        EXPECT_FALSE(o.ok()) << bad;
        EXPECT_EQ(o.message, QStringLiteral("無法連結至網站,請確認網路連線是否正常")) << bad;
    }
}

TEST_F(ServiceClientTest, TokensDocumentsAndTheRecordArchive)
{
    ServiceClient c(settings());
    // Given a name, get_Token returns the member of that name; given an empty name, it returns the
    // first member of the answer.
    EXPECT_EQ(*wait<QString>([&](auto done) { c.get_Token(QStringLiteral("token"), done); }).value,
              QStringLiteral("named"));
    EXPECT_EQ(*wait<QString>([&](auto done) { c.get_Token(QString(), done); }).value,
              QStringLiteral("first"));
    const auto doc = wait<QString>(
        [&](auto done) { c.get_StudentDoc(QStringLiteral("11300000001"), QStringLiteral("tk"), done); });
    EXPECT_EQ(*doc.value, QStringLiteral("\"sno\",\"name\"\nA123456789,王小明\n"));
    // A failure is told in Chinese with what to do; the token of the address never shows.
    const auto failed = wait<QString>([&](auto done) {
        c.get_StudentDoc(QStringLiteral("99999999999"), QStringLiteral("secret-token-7"), done);
    });
    EXPECT_FALSE(failed.ok());
    EXPECT_TRUE(failed.message.startsWith(QStringLiteral("網站發生錯誤 (HTTP 500)，請稍後再試")))
        << failed.message.toStdString();
    EXPECT_TRUE(failed.message.contains(QLatin1Char('\n'))); // the technical line follows
    EXPECT_FALSE(failed.message.contains(QStringLiteral("secret-token-7"))) << failed.message.toStdString();

    const QString zip = program_.folder() + QStringLiteral("11300000001.zip");
    const auto got =
        wait<QString>([&](auto done) { c.get_RecordZip(QStringLiteral("11300000001"), zip, done); });
    ASSERT_TRUE(got.ok()) << got.message.toStdString();
    QFile f(zip);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Compared with its length, so that the zero byte and the byte after it are shown to have
    // reached the disk unchanged.
    EXPECT_EQ(f.readAll(), QByteArray("PK\x03\x04 zip bytes \x00\x01", 17));
    // A failed download leaves no file.
    const QString missing = program_.folder() + QStringLiteral("none.zip");
    // The service answers 404 to any class number but 11300000001. The target path must then stay
    // free of a partial or empty file.
    EXPECT_FALSE(wait<QString>([&](auto done) { c.get_RecordZip(QStringLiteral("1"), missing, done); }).ok());
    EXPECT_FALSE(QFile::exists(missing));
}

TEST_F(ServiceClientTest, EvidenceUploadFormProgressAndAnswers)
{
    const QString zip = program_.folder() + QStringLiteral("113000000010101.zip");
    QFile f(zip);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(300000, 'z'));
    // Closed before the upload, so that the 300000 bytes are on disk and not still in the buffer
    // of this QFile when the client reads the file.
    f.close();
    ServiceClient c(settings());
    qint64 lastSent = 0, total = 0;
    // Shared by the accepted upload and the failing ones below. It overwrites lastSent and total
    // on each progress call, so after an upload they hold the last values reported.
    auto upload = [&] {
        return wait<QString>([&](auto done) {
            c.post_EvidenceZip(
                QStringLiteral("11300000001"), QStringLiteral("T-1"), zip,
                [&](qint64 s, qint64 t) {
                    lastSent = s;
                    total = t;
                },
                done);
        });
    };
    const auto ok = upload();
    ASSERT_TRUE(ok.ok()) << ok.message.toStdString();
    EXPECT_EQ(*ok.value, QStringLiteral("上傳成功"));
    // The total counts the whole request body. The other form fields and the part headers make it
    // larger than the file's 300000 bytes.
    EXPECT_GT(total, 300000);
    EXPECT_EQ(UploadProgressText(total, total), QStringLiteral("資料上傳進度 100 ％"));
    // 1999 of 2000 is 99.95 per cent and must show as 99, so that 100 is not shown before the last
    // byte has gone.
    EXPECT_EQ(UploadProgressText(1999, 2000), QStringLiteral("資料上傳進度 99 ％")); // rounded down
    EXPECT_EQ(lastSent, total);
    const auto seen = service_.seen();
    ASSERT_EQ(seen.size(), 1u);
    const auto& files = seen[0].files;
    EXPECT_EQ(files.find("clssno")->second.content, "11300000001");
    EXPECT_EQ(files.find("token")->second.content, "T-1");
    const auto& part = files.find("uploadzip")->second;
    // The name arrives without the folder it was read from.
    EXPECT_EQ(part.filename, "113000000010101.zip");
    EXPECT_EQ(part.content_type, "application/jpg");
    EXPECT_EQ(part.content.size(), 300000u);

    struct Case {
        int status;
        const char* body;
        const char* message;
    };
    // Status 200 does not suffice: an answer of blanks counts as a failure. 404 and 500 have texts
    // of their own, and 403 fails with an empty message, so a caller must test ok() and not the
    // message.
    for (const Case& k : {Case{200, " \n", "上傳資料時發生錯誤!!"}, Case{404, "x", "發生錯誤 : "},
                          Case{500, "x", "發生錯誤:"}, Case{403, "x", ""}}) {
        evidenceStatus_ = k.status;
        evidenceAnswer_ = k.body;
        const auto o = upload();
        EXPECT_FALSE(o.ok()) << k.status;
        EXPECT_EQ(o.message, QString::fromUtf8(k.message)) << k.status;
    }
}

TEST_F(ServiceClientTest, LessonUploadSendsTheFormEncoded)
{
    ServiceClient c(settings());
    // The quotes, &, +, = and % have a meaning of their own in a form. Sent without encoding, the
    // & would cut the value short and the + would arrive as a blank.
    const QByteArray lessons = R"([{"subject":"行政\"程序\"法 & A+B=C%","hours":3}])";
    const auto ok = wait<QString>([&](auto done) {
        c.post_Lessons(QStringLiteral("good"), QStringLiteral("11300000001"), lessons, done);
    });
    EXPECT_EQ(*ok.value, QStringLiteral("OK"));
    const auto seen = service_.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].contentType, "application/x-www-form-urlencoded");
    EXPECT_EQ(seen[0].params.find("index_key")->second, "11300000001");
    EXPECT_EQ(seen[0].params.find("data")->second, lessons.toStdString()); // arrives exactly as sent
    const auto refused = wait<QString>([&](auto done) {
        c.post_Lessons(QStringLiteral("bad"), QStringLiteral("11300000001"), lessons, done);
    });
    // A refusal with status 200 comes back as a value, not as a failure, so a caller has to read
    // the text to know whether the lessons were accepted.
    EXPECT_EQ(*refused.value, QStringLiteral("token 錯誤"));
}

TEST_F(ServiceClientTest, AnUntrustedCertificateAndATimeOutFail)
{
    // A plain http address is refused before anything is sent.
    ServiceClient::Settings plain = settings();
    // The scheme is changed and host and port stay, so the address still leads to the running
    // service and the empty list below shows that the client sent no request.
    plain.baseUrl.replace(QStringLiteral("https://"), QStringLiteral("http://"));
    ServiceClient http(plain);
    const auto refused = wait<QString>([&](auto done) { http.get_CheckToken(done); });
    EXPECT_TRUE(refused.message.startsWith(QStringLiteral("連線網址不是 https:// 開頭")))
        << refused.message.toStdString();
    EXPECT_TRUE(service_.seen().empty());

    // Without the organisation's root the service's certificate is refused: nothing is exchanged.
    ServiceClient untrusted(settings(false));
    const auto o = wait<QString>([&](auto done) { untrusted.get_CheckToken(done); });
    EXPECT_FALSE(o.ok());
    EXPECT_TRUE(o.message.startsWith(QStringLiteral("網站憑證無法驗證，連線已中止，請洽系統管理員")))
        << o.message.toStdString();
    // The handler for the token would have recorded a request, so an empty list means that the
    // exchange ended before one got through.
    EXPECT_TRUE(service_.seen().empty());

    // A CA file that holds no certificate is told.
    QFile junk(program_.folder() + QStringLiteral("junk.pem"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a certificate");
    junk.close();
    ServiceClient::Settings s = settings();
    s.caFile = junk.fileName();
    // The constructor reads the CA file, so the error is there before any call is made, and it
    // names the file.
    EXPECT_EQ(ServiceClient(s).caError(), QStringLiteral("無法讀取信任的憑證檔：") + junk.fileName());

    // A service that does not answer in time.
    ServiceClient::Settings quick = settings();
    quick.timeoutMs = 300;
    ServiceClient c(quick);
    // Set before the call, as the handler looks at it when the request arrives. The answer would
    // take 1500 ms, and the client gives up after 300.
    slow_ = true;
    bool busyDuring = false;
    const auto slow = wait<QString>([&](auto done) {
        c.get_Token(QStringLiteral("token"), done);
        // Read right after the call returns and before the event loop runs, so the client must
        // count as busy from the moment the request is started. After the time-out it must be free
        // again.
        busyDuring = c.busy();
    });
    EXPECT_FALSE(slow.ok());
    EXPECT_TRUE(slow.message.startsWith(QStringLiteral("連線逾時，網站沒有回應：")))
        << slow.message.toStdString();
    EXPECT_TRUE(busyDuring);
    EXPECT_FALSE(c.busy());
}
} // namespace

namespace
{
// A service that speaks TLS 1.2 and nothing later is still reached.
TEST_F(ServiceClientTest, AServiceOfTls12OnlyIsReached)
{
    HttpsService old;
    ASSERT_TRUE(old.ok());
    // Sets the upper limit on the server's own TLS context, and does so before start(), so that it
    // applies to the first handshake.
    SSL_CTX_set_max_proto_version(old.server().ssl_context(), TLS1_2_VERSION);
    old.server().Get("/cco/sctstulist/api/getCheckToken",
                     [](const httplib::Request&, httplib::Response& res) {
                         res.set_content(R"({"token":"t12"})", "application/json");
                     });
    old.start();
    // Uses the address and the CA file of this second service. The one from the fixture is running
    // too, but it has no such limit and has a root of its own.
    ServiceClient c({old.baseUrl(), QStringLiteral("X001"), old.caFile(), 10000});
    const Outcome<QString> token = wait<QString>([&](auto done) { c.get_CheckToken(done); });
    ASSERT_TRUE(token.ok()) << token.message.toStdString();
    EXPECT_EQ(*token.value, QStringLiteral("t12"));
}
} // namespace
