/*
 * Sends the requests to the web service and turns each reply into an Outcome, a value or a text to
 * show, which the caller receives in a callback. Every request is built by request(), which sets
 * the TLS configuration, headers and time-out, and every reply passes through send(), which counts
 * the open requests for busyChanged and frees the reply. JSON answers are read by jsonAnswer, and
 * where the order of members matters the raw bytes are scanned as well. CheckToken() holds the
 * identity-check token for the whole program, and GuardDecision turns its state into what the
 * caller has to do.
 */
#include "ServiceClient.h"
#include "common/AppState.h"
#include "common/Deployment.h"
#include "common/ErrorTexts.h"
#include "common/Files.h"
#include "common/IniFile.h"
#include "common/Tls.h"

#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QSslCertificate>
#include <QUrl>

namespace
{
const QByteArray kUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/93.0.4577.63 Safari/537.36";
const QByteArray kAccept = "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";

// Encodes "/", "&" and "=" as well, so a value cannot split the path or the form it is put into:
// "A/1" becomes "A%2F1". The result is plain ASCII.
QString encoded(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// Gives 0 when no HTTP answer arrived, for instance after a time-out, so the reply's error has to
// be looked at too.
int statusOf(QNetworkReply* r)
{
    return r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// What failed, in words and with what to do, then the transfer's own text; a request given up after
// its time-out says so. A token never shows, whether in the address or in the text.
QString failureText(QNetworkReply* r, const QString& token = QString())
{
    return NetworkErrorText(r, {token, CheckToken()});
}

// Skips one JSON value starting at i (a string, a number, a literal, an object or an array).
int skipValue(const QByteArray& t, int i)
{
    // depth counts the open brackets, and inString keeps brackets and commas inside text from
    // counting. Started at the first quote of "a,b":1 the result is 5, the position after the
    // closing quote.
    int depth = 0;
    bool inString = false;
    for (; i < t.size(); ++i) {
        const char c = t[i];
        if (inString) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            // A closed string ends the value only at depth 0; inside an object or array it is just
            // one part of it.
            if (!inString && depth == 0) return i + 1;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '{' || c == '[')
            ++depth;
        else if (c == '}' || c == ']') {
            // A number or literal has no end mark of its own. It ends at the enclosing bracket or
            // at a comma, and that character is left for the caller to read.
            if (depth == 0) return i; // the end of the enclosing object
            if (--depth == 0) return i + 1;
        } else if (depth == 0 && (c == ',')) {
            return i;
        }
    }
    return i;
}

// The member names of a JSON object's top level, in the order the document gives them (QJsonObject
// keeps them sorted, and the service's answers are read by position).
QStringList memberNamesInOrder(const QByteArray& json)
{
    QStringList names;
    int i = json.indexOf('{');
    if (i < 0) return names;
    ++i;
    while (i < json.size()) {
        // Moves to the next name, or to the brace that ends the object.
        while (i < json.size() && json[i] != '"' && json[i] != '}')
            ++i;
        if (i >= json.size() || json[i] == '}') break;
        const int start = i;
        i = skipValue(json, i); // the name is a string
        // QJsonDocument reads an object or array at the top level, so the name is wrapped as an
        // array of one; this way its escapes are decoded too.
        const QJsonDocument name = QJsonDocument::fromJson("[" + json.mid(start, i - start) + "]");
        names << name.array().at(0).toString();
        i = json.indexOf(':', i);
        if (i < 0) break;
        ++i;
        while (i < json.size() && QChar::fromLatin1(json[i]).isSpace())
            ++i;
        // The value is passed over whole, so names inside it are not listed: {"b":{"x":1},"a":[2]}
        // gives b, a.
        i = skipValue(json, i);
        while (i < json.size() && json[i] != ',' && json[i] != '}')
            ++i;
        if (i < json.size() && json[i] == ',') ++i;
    }
    return names;
}

// Gives nothing for an array, an empty body or a web page as well, so an answer with a good status
// but the wrong content counts as a failure.
std::optional<QJsonObject> objectOf(const QByteArray& body)
{
    QJsonParseError e{};
    const QJsonDocument d = QJsonDocument::fromJson(body, &e);
    if (e.error != QJsonParseError::NoError || !d.isObject()) return std::nullopt;
    return d.object();
}

QString notJson(const QByteArray& body)
{
    // Only the first 200 bytes are quoted, so a whole page cannot fill the message.
    return QStringLiteral("網站回應的資料無法讀取：") + QString::fromUtf8(body.left(200)).trimmed();
}
} // namespace

// Used by get_ClassList and by ServiceActions::guarded, so a failed status request and a failed
// list read the same to the clerk.
QString ClassListUnreadableMessage()
{
    return QStringLiteral("無法連結至網站,請確認網路連線是否正常");
}

// Accepts a boolean, a number or a text. "TRUE" and " 1 " count as checked; "0", "yes", null and a
// missing member do not.
bool PkiCheckedValue(const QJsonValue& v)
{
    if (v.isBool()) return v.toBool();
    if (v.isDouble()) return v.toDouble() != 0;
    const QString t = v.toString().trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
    bool isNumber = false;
    const double n = t.toDouble(&isNumber);
    return isNumber && n != 0;
}

QString UploadProgressText(qint64 sent, qint64 total)
{
    // Multiplied before the whole-number division: 512 of 2048 gives 51200 / 2048 = 25, while
    // dividing first would give 0. An unknown or zero total shows 0.
    const qint64 percent = total > 0 ? sent * 100 / total : 0;
    return QStringLiteral("資料上傳進度 ") + QString::number(percent) + QStringLiteral(" ％");
}

// Takes the second member by position, whatever its name. An empty array is a valid answer; fewer
// than two members, or a second one that is not an array, gives nothing.
std::optional<QJsonArray> ClassArrayOf(const QByteArray& document)
{
    const QJsonObject o = QJsonDocument::fromJson(document).object();
    // The names come from the bytes because o has lost their order; o then supplies the value for
    // the name found.
    const QStringList names = memberNamesInOrder(document);
    if (names.size() < 2 || !o.value(names[1]).isArray()) return std::nullopt;
    return o.value(names[1]).toArray();
}

// Returned by reference so that callers can set and clear it. There is no lock, so it belongs to
// the thread that runs the callbacks.
QString& CheckToken()
{
    static QString token;
    return token;
}

// Decides without side effects: the caller shows the message, clears the token and starts the new
// check. checked counts only when there is a token.
GuardVerdict GuardDecision(Protected operation, bool hasToken, bool checked)
{
    GuardVerdict v;
    // For the roll-call upload a refusal is only told; the other operations ask for a new check.
    const bool renews = operation != Protected::RollCallUpload;
    if (!hasToken) {
        v.message = QStringLiteral("請先 【驗自然人憑證】");
        v.newCheck = renews;
        return v;
    }
    if (checked) {
        v.proceed = true;
        return v;
    }
    v.message = QStringLiteral("憑證沒驗過或已逾時 請再 【驗自然人憑證】");
    v.newCheck = renews;
    // Only the class list gives up the token. The other operations keep it until a new check
    // replaces it.
    v.clearToken = operation == Protected::ClassList;
    return v;
}

ServiceClient::Settings ServiceClient::settingsFromFiles()
{
    const Deployment d = Deployment::load(appState().ProgramFolder);
    Settings s;
    s.baseUrl =
        ReadIni(QStringLiteral("Base"), QStringLiteral("連線網址"), QString(), d.serviceUrl).trimmed();
    // The paths used here begin with "/", so a slash left at the end of the address would be
    // doubled.
    while (s.baseUrl.endsWith(QLatin1Char('/')))
        s.baseUrl.chop(1);
    s.providerNo =
        ReadIni(QStringLiteral("Base"), QStringLiteral("委託代訓編號"), QString(), QStringLiteral("X001"));
    s.caFile = d.serviceCaFile;
    // A relative name is joined straight onto ProgramFolder, which therefore has to end with a
    // separator. An empty name stays empty.
    if (!s.caFile.isEmpty() && QFileInfo(s.caFile).isRelative())
        s.caFile = appState().ProgramFolder + s.caFile;
    return s;
}

ServiceClient::ServiceClient(Settings settings, QObject* parent)
    : QObject(parent), settings_(std::move(settings)), net_(new QNetworkAccessManager(this))
{
    ssl_ = VerifiedSslConfiguration(settings_.caFile, &caError_);
    // The jar is a child of the manager and the manager a child of the client, so both go when the
    // client goes.
    net_->setCookieJar(new QNetworkCookieJar(net_)); // cookies are kept for the program's run
}

ServiceClient::~ServiceClient() = default;

QNetworkRequest ServiceClient::request(const QString& path) const
{
    QUrl url(settings_.baseUrl + path);
    // Only HTTPS: a plain address is refused before anything (a token above all) is sent.
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
        url = QUrl(QStringLiteral("not-https:") + url.host());
    // The unknown scheme still produces a reply, one that ends with an error, so a refused address
    // reaches the caller on the usual failure path.
    QNetworkRequest r(url);
    r.setHeader(QNetworkRequest::UserAgentHeader, kUserAgent);
    r.setRawHeader("Accept", kAccept);
    r.setSslConfiguration(ssl_);
    // Counts the time without any transferred bytes, not the whole duration, so a long upload that
    // keeps moving is not cut off.
    r.setTransferTimeout(settings_.timeoutMs);
    return r;
}

QNetworkReply* ServiceClient::get(const QString& path)
{
    return net_->get(request(path));
}

QNetworkReply* ServiceClient::postForm(const QString& path, const QList<QPair<QString, QString>>& fields)
{
    QNetworkRequest r = request(path);
    r.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
    QStringList pairs;
    for (const auto& [name, value] : fields)
        pairs << encoded(name) + QLatin1Char('=') + encoded(value);
    // Names and values are ASCII after encoded(), so toLatin1 loses nothing, and the only bare "&"
    // and "=" are the separators.
    return net_->post(r, pairs.join(QLatin1Char('&')).toLatin1());
}

void ServiceClient::send(QNetworkReply* reply, Finished finished)
{
    // busyChanged(true) is sent only when the count leaves 0, so overlapping requests make one
    // busy period.
    if (pending_++ == 0) emit busyChanged(true);
    // With this as the context, the callback does not run once the client has been deleted.
    connect(reply, &QNetworkReply::finished, this, [this, reply, finished] {
        // The deletion waits for the event loop, so finished can still read the reply.
        reply->deleteLater();
        // Counted down before finished runs: the screen is not busy while finished shows a
        // message, and a request started there takes the count from 0 to 1 and reports busy again.
        if (--pending_ == 0) emit busyChanged(false);
        finished(reply);
    });
}

namespace
{
// The JSON object of a plain answer, or the failure text.
Outcome<QJsonObject> jsonAnswer(QNetworkReply* r, QByteArray* body = nullptr,
                                const QString& token = QString())
{
    if (r->error() != QNetworkReply::NoError) return Outcome<QJsonObject>::failed(failureText(r, token));
    const QByteArray b = r->readAll();
    // readAll empties the reply, so a caller that needs the order of the members gets the bytes
    // here. After a failed transfer body stays as it was.
    if (body) *body = b;
    const std::optional<QJsonObject> o = objectOf(b);
    if (!o) return Outcome<QJsonObject>::failed(notJson(b));
    return {*o, {}};
}
} // namespace

void ServiceClient::get_CheckToken(TextAnswer done)
{
    send(get(QStringLiteral("/sctstulist/api/getCheckToken?untcod=") + encoded(settings_.providerNo)),
         [done](QNetworkReply* r) {
             const Outcome<QJsonObject> o = jsonAnswer(r);
             if (!o.ok()) return done(Outcome<QString>::failed(o.message));
             const QJsonValue token = o.value->value(QStringLiteral("token"));
             // An empty token is refused because guarded would take it for no token at all.
             if (!token.isString() || token.toString().isEmpty())
                 return done(Outcome<QString>::failed(QStringLiteral("網站沒有發給驗證代碼")));
             done({token.toString(), {}});
         });
}

QString ServiceClient::checkPageUrl(const QString& token) const
{
    return settings_.baseUrl + QStringLiteral("/sctstulist/checkPki?token=") + encoded(token);
}

void ServiceClient::get_PkiStat(const QString& token, std::function<void(const Outcome<bool>&)> done)
{
    send(get(QStringLiteral("/sctstulist/getPkiStat/") + encoded(token)), [done, token](QNetworkReply* r) {
        // The token is part of this address, so it is passed along to be kept out of the failure
        // text.
        const Outcome<QJsonObject> o = jsonAnswer(r, nullptr, token);
        if (!o.ok()) return done(Outcome<bool>::failed(o.message));
        // A missing "checked" is a valid answer that means not checked, not a failed request.
        done({PkiCheckedValue(o.value->value(QStringLiteral("checked"))), {}});
    });
}

void ServiceClient::get_ClassList(std::function<void(const Outcome<ClassList>&)> done)
{
    send(get(QStringLiteral("/sctcls/api/list2/") + encoded(settings_.providerNo)), [done](QNetworkReply* r) {
        // Any failure to fetch or read the list has one text.
        QByteArray body;
        const Outcome<QJsonObject> o = jsonAnswer(r, &body);
        // body is filled whenever the request succeeded, so the order of the members can be read
        // from it.
        const std::optional<QJsonArray> classes = o.ok() ? ClassArrayOf(body) : std::nullopt;
        if (!classes) return done(Outcome<ClassList>::failed(ClassListUnreadableMessage()));
        done({ClassList{*classes, body}, {}});
    });
}

void ServiceClient::get_Token(const QString& memberName, TextAnswer done)
{
    send(get(QStringLiteral("/api/getToken")), [done, memberName](QNetworkReply* r) {
        QByteArray body;
        const Outcome<QJsonObject> o = jsonAnswer(r, &body);
        if (!o.ok()) return done(Outcome<QString>::failed(o.message));
        QString name = memberName;
        // With no name given the first member in the document's order is taken. An object without
        // members leaves the name empty, finds no value and ends in the failure below.
        if (name.isEmpty()) {
            const QStringList names = memberNamesInOrder(body);
            name = names.isEmpty() ? QString() : names.first();
        }
        const QJsonValue v = o.value->value(name);
        if (!v.isString() || v.toString().isEmpty())
            return done(Outcome<QString>::failed(QStringLiteral("網站沒有發給上傳代碼")));
        done({v.toString(), {}});
    });
}

void ServiceClient::get_StudentDoc(const QString& classNo, const QString& token, TextAnswer done)
{
    send(get(QStringLiteral("/sctstulist/stu/api/stuListDoc/") + encoded(classNo) + QLatin1Char('/') +
             encoded(token)),
         [done, token](QNetworkReply* r) {
             if (r->error() != QNetworkReply::NoError)
                 return done(Outcome<QString>::failed(failureText(r, token)));
             // The answer is plain text, not JSON, so it is handed on undecoded except for UTF-8.
             done({QString::fromUtf8(r->readAll()), {}});
         });
}

void ServiceClient::get_RecordZip(const QString& classNo, const QString& file, TextAnswer done)
{
    QNetworkReply* reply = get(QStringLiteral("/sctstulist/api/downloadZip?clssno=") + encoded(classNo));
    // Written as it arrives, put in place only when complete.
    auto out = std::make_shared<QSaveFile>(file);
    const bool opened = OpenPrivate(*out); // the trainees' records: private from the first byte
    // Both callbacks share the file object, which keeps it alive until the transfer has ended.
    // Writing each piece as it comes keeps the archive out of memory.
    connect(reply, &QNetworkReply::readyRead, this, [reply, out, opened] {
        if (opened) out->write(reply->readAll());
    });
    send(reply, [done, out, opened, file](QNetworkReply* r) {
        if (r->error() != QNetworkReply::NoError) {
            // Whatever was written so far is dropped, so no partial archive appears under the name
            // file.
            out->cancelWriting();
            return done(Outcome<QString>::failed(failureText(r)));
        }
        if (!opened) return done(Outcome<QString>::failed(QStringLiteral("無法寫入檔案：") + file));
        // Takes the bytes not yet fetched by readyRead; they must be written before the commit.
        out->write(r->readAll());
        if (!CommitDurably(*out))
            return done(Outcome<QString>::failed(QStringLiteral("無法寫入檔案：") + file));
        done({file, {}});
    });
}

void ServiceClient::post_EvidenceZip(const QString& classNo, const QString& token, const QString& zipFile,
                                     std::function<void(qint64, qint64)> progress, TextAnswer done)
{
    auto* zip = new QFile(zipFile);
    // done runs here before the function returns, and no request is counted as open.
    if (!zip->open(QIODevice::ReadOnly)) {
        delete zip;
        done(Outcome<QString>::failed(QStringLiteral("無法讀取檔案：") + zipFile));
        return;
    }
    auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    auto field = [form](const char* name, const QString& value) {
        QHttpPart p;
        p.setHeader(QNetworkRequest::ContentDispositionHeader,
                    QStringLiteral("form-data; name=\"%1\"").arg(QString::fromLatin1(name)));
        p.setBody(value.toUtf8());
        form->append(p);
    };
    field("clssno", classNo);
    field("token", token);
    QHttpPart file;
    file.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/jpg"));
    file.setHeader(
        QNetworkRequest::ContentDispositionHeader,
        QStringLiteral("form-data; name=\"uploadzip\"; filename=\"%1\"").arg(QFileInfo(zipFile).fileName()));
    // The part reads from the open file while it is being sent, so the file has to live as long as
    // the transfer. The form owns the file, and further down the reply owns the form, so deleting
    // the reply frees all three.
    file.setBodyDevice(zip);
    zip->setParent(form);
    form->append(file);

    QNetworkRequest r = request(QStringLiteral("/sctstulist/api/clszip"));
    // Without this attribute Qt reports the upload progress only at intervals.
    r.setAttribute(QNetworkRequest::EmitAllUploadProgressSignalsAttribute, true);
    QNetworkReply* reply = net_->post(r, form);
    form->setParent(reply);
    if (progress)
        connect(reply, &QNetworkReply::uploadProgress, this, [progress](qint64 sent, qint64 total) {
            if (total > 0) // the reply reports (0, 0) once it has finished
                progress(sent, total);
        });
    send(reply, [done](QNetworkReply* r) {
        // The status is tested before the reply's error, because Qt reports statuses from 400 on
        // as errors too and the general text would take the place of these. After a time-out the
        // status is 0 and the general text is used.
        const int status = statusOf(r);
        if (status == 404) return done(Outcome<QString>::failed(QStringLiteral("發生錯誤 : ")));
        if (status == 500) return done(Outcome<QString>::failed(QStringLiteral("發生錯誤:")));
        if (status >= 400) return done(Outcome<QString>::failed(QString())); // ends without a message
        if (r->error() != QNetworkReply::NoError) return done(Outcome<QString>::failed(failureText(r)));
        const QString answer = QString::fromUtf8(r->readAll()).trimmed();
        // An empty answer counts as a failure, so a success always carries a text to show.
        if (answer.isEmpty()) return done(Outcome<QString>::failed(QStringLiteral("上傳資料時發生錯誤!!")));
        done({answer, {}});
    });
}

void ServiceClient::post_Lessons(const QString& token, const QString& classNo, const QByteArray& lessonArray,
                                 TextAnswer done)
{
    send(postForm(QStringLiteral("/sctcls/api/uploadCourse"),
                  {{QStringLiteral("token"), token},
                   {QStringLiteral("index_key"), classNo},
                   {QStringLiteral("data"), QString::fromUtf8(lessonArray)}}),
         [done](QNetworkReply* r) {
             const Outcome<QJsonObject> o = jsonAnswer(r);
             if (!o.ok()) return done(Outcome<QString>::failed(o.message));
             // Read through a variant so that a number becomes text as well. A missing "msg" gives
             // an empty text and still counts as success.
             done({o.value->value(QStringLiteral("msg")).toVariant().toString(), {}});
         });
}
