/*
 * Borrows the certificates of an HttpsService, picks a free port, writes a configuration into a
 * temporary folder and runs nginx on it as a child process. The constructor returns once a
 * connection is accepted or the attempt has failed, so a test checks ok() first and reads why() if
 * it is false. After that publish() puts files under the served root and baseUrl() gives the
 * address to fetch them from.
 */
#pragma once
// A real nginx on loopback, as a venue publishes its updates: HTTPS with a certificate of the
// test's own authority, gzip for every type, a folder served at 2 KB/s ("slow/") and one that
// redirects to http ("moved/"). Files are published into its root as the test goes.
#include "HttpsService.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

class NginxService
{
public:
    NginxService()
    {
        if (!certificates_.ok()) return;
        {
            // The probe closes at the end of this block, which frees the port for nginx, while
            // port_ keeps its number.
            QTcpServer probe; // a free port on loopback
            if (!probe.listen(QHostAddress::LocalHost, 0)) return;
            port_ = probe.serverPort();
        }
        const QString d = dir_.path() + QLatin1Char('/');
        // server.pem and server.key lie beside ca.pem, so its folder leads to them.
        const QString certs = QFileInfo(certificates_.caFile()).absolutePath() + QLatin1Char('/');
        QDir().mkpath(d + QStringLiteral("www"));
        QDir().mkpath(d + QStringLiteral("temp"));
        QFile conf(d + QStringLiteral("nginx.conf"));
        if (!conf.open(QIODevice::WriteOnly)) return;
        conf.write(
            QStringLiteral("pid %1nginx.pid;\nerror_log %1error.log;\nevents {}\n"
                           "http {\n access_log %1access.log;\n client_body_temp_path %1temp;\n"
                           " proxy_temp_path %1temp;\n fastcgi_temp_path %1temp;\n uwsgi_temp_path %1temp;\n"
                           " scgi_temp_path %1temp;\n default_type application/octet-stream;\n"
                           " types { text/plain txt; application/zip zip; }\n"
                           " gzip on;\n gzip_types *;\n gzip_min_length 1;\n"
                           " server {\n  listen 127.0.0.1:%2 ssl;\n  ssl_certificate %3server.pem;\n"
                           "  ssl_certificate_key %3server.key;\n  root %1www;\n"
                           "  location /slow/ { limit_rate 2k; }\n"
                           "  location /moved/ { return 302 http://127.0.0.1:%2$request_uri; }\n }\n}\n")
                .arg(d)
                .arg(port_)
                .arg(certs)
                .toUtf8());
        conf.close();
        nginx_.setProcessChannelMode(QProcess::MergedChannels);
        // Staying in the foreground as a single process keeps nginx the direct child, so
        // terminate() and kill() reach the server itself.
        nginx_.start(QStringLiteral("/usr/sbin/nginx"),
                     {QStringLiteral("-c"), conf.fileName(), QStringLiteral("-p"), d, QStringLiteral("-g"),
                      QStringLiteral("daemon off; master_process off;")});
        for (QDeadlineTimer deadline(10000); !deadline.hasExpired(); QThread::msleep(20)) {
            if (nginx_.state() == QProcess::NotRunning) return;
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, port_);
            // Only an accepted connection counts as running; every other way out leaves ok()
            // false.
            if (s.waitForConnected(200)) {
                running_ = true;
                return;
            }
        }
    }
    ~NginxService()
    {
        nginx_.terminate();
        if (!nginx_.waitForFinished(5000)) nginx_.kill();
        nginx_.waitForFinished(2000);
    }
    NginxService(const NginxService&) = delete;
    NginxService& operator=(const NginxService&) = delete;

    bool ok() const { return running_; }
    // Reading takes the output away: a second call gives only what came since.
    QString why() { return QString::fromLocal8Bit(nginx_.readAll()); }
    QString caFile() const { return certificates_.caFile(); }
    // "https://127.0.0.1:PORT/FOLDER/": the file names are appended directly.
    QString baseUrl(const QString& folder) const
    {
        return QStringLiteral("https://127.0.0.1:%1/%2/").arg(port_).arg(folder);
    }
    // Missing folders are made on the way, and a file of the same name is replaced.
    void publish(const QString& folder, const QString& name, const QByteArray& bytes)
    {
        const QString path = dir_.path() + QStringLiteral("/www/") + folder + QLatin1Char('/') + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) f.write(bytes);
    }

private:
    HttpsService certificates_; // its authority and server certificate; its own service never starts
    // Declared before nginx_, so the folder is removed only after the process object is gone.
    QTemporaryDir dir_;
    QProcess nginx_;
    quint16 port_ = 0;
    bool running_ = false;
};
