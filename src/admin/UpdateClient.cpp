/*
 * Runs one HTTP exchange at a time with the update service and hands its outcome to a callback as
 * an Answer. Text and header requests go through ask(), downloads set up their own file and
 * progress, and both paths end in finish(). The shared state is reply_, which names the running
 * exchange: a new request first aborts it, and its callback is then never called. Requests refused
 * before reaching the network call back at once, before the starting method returns.
 */
#include "UpdateClient.h"
#include "common/ErrorTexts.h"

#include "common/Files.h"
#include "common/Tls.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>

namespace
{
// Qt applies this limit to a stretch without any bytes moving, not to the whole transfer, so a
// long download may take longer.
const int kTimeoutMs = 30000;
} // namespace

UpdateClient::UpdateClient(Style style, const QString& caFile, QObject* parent)
    : QObject(parent), style_(style), net_(new QNetworkAccessManager(this))
{
    // A failure to set up the certificates does not stop construction. Its text stays in caError_,
    // and refuseUnsafe() then turns down the requests.
    ssl_ = VerifiedSslConfiguration(caFile, &caError_);
}

UpdateClient::~UpdateClient()
{
    // Disconnects the running reply while the members still exist, so finish() cannot be called on
    // a half-destroyed object.
    abort();
}

QNetworkRequest UpdateClient::request(const QUrl& url) const
{
    QNetworkRequest r(url);
    if (style_ == Style::Updater) {
        r.setHeader(QNetworkRequest::UserAgentHeader,
                    QByteArray("Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; .NET CLR 1.1.4322)"));
        r.setRawHeader("Cache-Control", "no-cache");
    } else {
        r.setHeader(QNetworkRequest::UserAgentHeader,
                    QByteArray("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like "
                               "Gecko) Chrome/93.0.4577.63 Safari/537.36"));
        r.setRawHeader("Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
        r.setRawHeader("Cache-Control", "no-store");
    }
    // The bytes as published: a server that compresses on the fly would give another length than
    // the package's, and the progress would count the wrong bytes.
    r.setRawHeader("Accept-Encoding", "identity");
    r.setSslConfiguration(ssl_);
    r.setTransferTimeout(kTimeoutMs);
    return r;
}

namespace
{
// Programs come only over a verified connection.
bool refuseUnsafe(const QUrl& url, const UpdateClient::Done& done, const QString& caError)
{
    // True means `done` has already been called with the refusal, and the caller must return
    // without sending anything. The answer keeps status 0 and ok false.
    UpdateClient::Answer a;
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
        a.errorText = QStringLiteral("更新網址必須是 HTTPS 網址：") + url.toString();
    else if (!caError.isEmpty())
        a.errorText = caError;
    else
        return false;
    done(a);
    return true;
}
} // namespace

void UpdateClient::getText(const QUrl& url, Done done)
{
    ask(url, false, std::move(done));
}

void UpdateClient::head(const QUrl& url, Done done)
{
    ask(url, true, std::move(done));
}

void UpdateClient::ask(const QUrl& url, bool headOnly, Done done)
{
    abort();
    if (refuseUnsafe(url, done, caError_)) return;
    reply_ = headOnly ? net_->head(request(url)) : net_->get(request(url));
    // The handler holds its own pointer, because reply_ may be cleared or name another exchange
    // later.
    QNetworkReply* r = reply_;
    connect(r, &QNetworkReply::finished, this, [this, r, done] { finish(r, done, nullptr); });
}

void UpdateClient::download(const QUrl& url, const QString& file, Progress progress, Done done)
{
    abort();
    if (refuseUnsafe(url, done, caError_)) return;
    // Written beside its name and put in place only whole and on the disk.
    auto* out = new QSaveFile(file, this);
    // An unwritable target is reported before any request is sent. The file object can be deleted
    // directly, as nothing is connected to it yet.
    if (!out->open(QIODevice::WriteOnly)) {
        Answer a;
        a.errorText = QStringLiteral("無法建立檔案：") + file + QLatin1Char('\n') + out->errorString();
        delete out;
        return done(a);
    }
    reply_ = net_->get(request(url));
    QNetworkReply* r = reply_;
    connect(r, &QNetworkReply::readyRead, this, [r, out] {
        // Only a successful answer's body goes into the package file.
        const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // The body of any other status stays unread in the reply, where finish() picks it up for
        // Answer::body.
        if (status >= 200 && status < 300) out->write(r->readAll());
    });
    connect(r, &QNetworkReply::downloadProgress, this, [r, progress](qint64 received, qint64) {
        // The length the response declared; -1 when it gave none.
        const QVariant length = r->header(QNetworkRequest::ContentLengthHeader);
        if (progress) progress(received, length.isValid() ? length.toLongLong() : -1);
    });
    connect(r, &QNetworkReply::finished, this, [this, r, done, out] { finish(r, done, out); });
}

void UpdateClient::finish(QNetworkReply* r, Done done, QSaveFile* file)
{
    r->deleteLater();
    // Cleared before the callback runs, so busy() is false there and the callback may start the
    // next request.
    if (reply_ == r) reply_.clear();
    Answer a;
    a.status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QVariant length = r->header(QNetworkRequest::ContentLengthHeader);
    a.contentLength = length.isValid() ? length.toLongLong() : -1;
    a.ok = r->error() == QNetworkReply::NoError;
    if (a.ok && file) {
        // Takes the bytes not yet consumed by the readyRead handler. A short write or a failed
        // commit turns a good transfer into a failed answer.
        const QByteArray rest = r->readAll();
        a.ok = file->write(rest) == rest.size() && CommitDurably(*file);
        if (!a.ok) a.errorText = QStringLiteral("無法寫入檔案：") + file->fileName();
    } else {
        a.body = r->readAll();
        if (!a.ok) a.errorText = NetworkErrorText(r);
    }
    if (file) {
        if (!a.ok) file->cancelWriting(); // nothing of a failed transfer is put in place
        file->deleteLater();
    }
    done(a);
}

void UpdateClient::abort()
{
    if (reply_.isNull()) return;
    QNetworkReply* r = reply_;
    reply_.clear();
    // Must come before r->abort(), which emits finished() at once; still connected, it would run
    // finish() and call the callback of a cancelled request.
    r->disconnect(this);
    r->abort();
    r->deleteLater();
    // The download's file is not kept in a member but found as a child of this object, which is
    // why download() gives it this parent.
    for (QSaveFile* f : findChildren<QSaveFile*>()) {
        f->cancelWriting();
        f->deleteLater();
    }
}
