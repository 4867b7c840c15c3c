#pragma once
// The client of the agency's training web service: every exchange by its name, over HTTPS with the
// server's certificate always verified. Requests never block: each answer comes later through a
// callback on the same thread, as a value or the exact message text for the user.
#include <QByteArray>
#include <QJsonArray>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// A value, or why there is none (the text for the user).
template <class T> struct Outcome {
    std::optional<T> value;
    QString message;
    bool ok() const { return value.has_value(); }
    static Outcome failed(QString m) { return {std::nullopt, std::move(m)}; }
};

// The class list's fixed failure text.
QString ClassListUnreadableMessage(); // "無法連結至網站,請確認網路連線是否正常"

// "checked" of get_PkiStat: "true" in any case or a non-zero number is yes.
bool PkiCheckedValue(const QJsonValue& v);

// The caption of the class number label while the evidence is uploaded:
// "資料上傳進度 " + sent × 100 ÷ total (rounded down) + " ％".
QString UploadProgressText(qint64 sent, qint64 total);

// The class array of a class-list document: its second top-level member in the document's own
// order. Empty when the document has no such array. Both the list and the import read it so.
std::optional<QJsonArray> ClassArrayOf(const QByteArray& document);

// The certificate check's token of this run (never written to disk).
QString& CheckToken();

// The guard before a protected operation, after get_PkiStat when there was a token.
enum class Protected { ClassList, RecordDownload, RecordUpload, Send, RollCallUpload };
struct GuardVerdict {
    bool proceed = false;
    QString message;       // shown when not proceeding
    bool newCheck = false; // start a new identity check after the message
    bool clearToken = false;
};
// `checked`: the answer of get_PkiStat; nothing when there was no token to ask with.
GuardVerdict GuardDecision(Protected operation, bool hasToken, bool checked);

class ServiceClient : public QObject
{
    Q_OBJECT
public:
    struct Settings {
        QString baseUrl;    // without a trailing "/"
        QString providerNo; // "委託代訓編號"
        QString caFile;     // further trusted roots (PEM), may be empty
        int timeoutMs = 30000;
    };
    // "連線網址" (default ServiceUrl of deployment.ini), "委託代訓編號" (default "X001") and
    // ServiceCaFile of deployment.ini.
    static Settings settingsFromFiles();

    explicit ServiceClient(Settings settings, QObject* parent = nullptr);
    ~ServiceClient() override;
    const Settings& settings() const { return settings_; }
    // Roots that could not be read from the CA file (empty when all is well).
    QString caError() const { return caError_; }

    using TextAnswer = std::function<void(const Outcome<QString>&)>;
    void get_CheckToken(TextAnswer done);
    QString checkPageUrl(const QString& token) const;
    void get_PkiStat(const QString& token, std::function<void(const Outcome<bool>&)> done);
    // The array of class objects, and the whole document (kept for the lessons of a class).
    struct ClassList {
        QJsonArray classes;
        QByteArray document;
    };
    void get_ClassList(std::function<void(const Outcome<ClassList>&)> done);
    // memberName empty: the value of the object's first member.
    void get_Token(const QString& memberName, TextAnswer done);
    void get_StudentDoc(const QString& classNo, const QString& token, TextAnswer done);
    // Writes the body unchanged to `file` (complete or not at all); the value is the file's path.
    void get_RecordZip(const QString& classNo, const QString& file, TextAnswer done);
    // The service's answer text, trimmed; progress reports the bytes sent and the total.
    void post_EvidenceZip(const QString& classNo, const QString& token, const QString& zipFile,
                          std::function<void(qint64 sent, qint64 total)> progress, TextAnswer done);
    // The "msg" text of the answer ("OK" is success).
    void post_Lessons(const QString& token, const QString& classNo, const QByteArray& lessonArray,
                      TextAnswer done);

    // A request is under way.
    bool busy() const { return pending_ > 0; }

signals:
    void busyChanged(bool busy);

private:
    using Finished = std::function<void(QNetworkReply*)>;
    void send(QNetworkReply* reply, Finished finished);
    // A request to the service: its headers, the verified TLS settings and the time-out.
    QNetworkRequest request(const QString& path) const;
    QNetworkReply* get(const QString& path);
    QNetworkReply* postForm(const QString& path, const QList<QPair<QString, QString>>& fields);

    Settings settings_;
    QNetworkAccessManager* net_;
    QSslConfiguration ssl_;
    QString caError_;
    int pending_ = 0;
};
