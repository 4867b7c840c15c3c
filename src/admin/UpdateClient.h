#pragma once
// The exchange with the update service: the version file, the size and the body of the package.
// HTTPS only, with the server's certificate always verified (the further roots of ServiceCaFile
// are trusted too). Requests never block: each answer comes later on the same thread.
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <functional>

class QSaveFile;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

class UpdateClient : public QObject
{
    Q_OBJECT
public:
    // The headers of the updater program and of the main program's update screen.
    enum class Style { Updater, Screen };
    UpdateClient(Style style, const QString& caFile, QObject* parent = nullptr);
    ~UpdateClient() override;

    struct Answer {
        bool ok = false;
        int status = 0;            // the HTTP status; 0 when no response came
        QString errorText;         // the error's own message
        QByteArray body;           // the body of a text request, or the error text of the response
        qint64 contentLength = -1; // -1 when the response gave none
    };
    using Done = std::function<void(const Answer&)>;
    using Progress = std::function<void(qint64 received, qint64 contentLength)>;

    void getText(const QUrl& url, Done done);
    void head(const QUrl& url, Done done);
    // The body written into `file`, which it replaces only once the whole body is on the disk. A
    // failed or cancelled transfer leaves the earlier file as it was.
    void download(const QUrl& url, const QString& file, Progress progress, Done done);
    // Closes any open connection; its answer never comes.
    void abort();
    bool busy() const { return !reply_.isNull(); }

private:
    QNetworkRequest request(const QUrl& url) const;
    // A GET (or HEAD) whose whole answer comes to `done`.
    void ask(const QUrl& url, bool headOnly, Done done);
    void finish(QNetworkReply* reply, Done done, QSaveFile* file);

    Style style_;
    QNetworkAccessManager* net_;
    QSslConfiguration ssl_;
    QString caError_;
    QPointer<QNetworkReply> reply_;
};
