/*
 * Drives the openssl program to make a throwaway authority and a server certificate signed by it,
 * then builds the server from the result. A client is given caFile() to trust and baseUrl() to
 * call, and that address has its port only once start() has run. A handler that wants its request
 * kept passes it to record(), and the test takes a copy through seen(); a mutex guards the list
 * between their threads.
 */
#pragma once
// A real HTTPS service on loopback for the web service tests: a certificate authority and a
// server certificate for 127.0.0.1 made at test time (openssl), the service (cpp-httplib) in a
// thread of its own. Tests add handlers before start() and read what it received.
#include <QDir>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <httplib.h>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class HttpsService
{
public:
    HttpsService()
    {
        const QString d = dir_.path() + QLatin1Char('/');
        // -nodes leaves the keys unencrypted, so nothing asks for a passphrase. The first call
        // signs its own certificate; the second makes only a request, signed further down.
        ok_ = openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                       "/CN=Presvo test CA", "-keyout", d + "ca.key", "-out", d + "ca.pem"}) &&
              openssl({"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout",
                       d + "server.key", "-out", d + "server.csr"});
        QFile ext(d + "ext.cnf");
        ext.open(QIODevice::WriteOnly);
        ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n");
        ext.close();
        ok_ = ok_ &&
              openssl({"x509", "-req", "-in", d + "server.csr", "-CA", d + "ca.pem", "-CAkey", d + "ca.key",
                       "-CAcreateserial", "-days", "2", "-extfile", d + "ext.cnf", "-out", d + "server.pem"});
        if (ok_)
            server_ = std::make_unique<httplib::SSLServer>((d + "server.pem").toLocal8Bit().constData(),
                                                           (d + "server.key").toLocal8Bit().constData());
    }
    ~HttpsService() { stop(); }

    bool ok() const { return ok_ && server_ && server_->is_valid(); }
    httplib::SSLServer& server() { return *server_; }
    QString caFile() const { return dir_.path() + QStringLiteral("/ca.pem"); }
    QString baseUrl() const { return QStringLiteral("https://127.0.0.1:%1/cco").arg(port_); }

    // Binds before the thread starts, so port_ is known on return. Waiting for is_running() lets a
    // stop() right afterwards find a server it can stop.
    void start()
    {
        port_ = server_->bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        while (!server_->is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Does nothing when no thread runs, so the destructor may follow an explicit stop() or a
    // start() that never came.
    void stop()
    {
        if (thread_.joinable()) {
            server_->stop();
            thread_.join();
        }
    }

    // What the service received, for the tests to read.
    struct Seen {
        std::string method, path, userAgent, accept, cookie, contentType;
        httplib::Params params;
        httplib::MultipartFormDataMap files;
        std::string acceptEncoding;
    };
    void record(const httplib::Request& r)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The order must follow the fields of Seen, which are filled by position.
        seen_.push_back({r.method, r.path, r.get_header_value("User-Agent"), r.get_header_value("Accept"),
                         r.get_header_value("Cookie"), r.get_header_value("Content-Type"), r.params, r.files,
                         r.get_header_value("Accept-Encoding")});
    }
    std::vector<Seen> seen()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }

private:
    static bool openssl(const QStringList& args)
    {
        QProcess p;
        p.start(QStringLiteral("openssl"), args);
        return p.waitForFinished(30000) && p.exitCode() == 0;
    }

    QTemporaryDir dir_;
    bool ok_ = false;
    std::unique_ptr<httplib::SSLServer> server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<Seen> seen_;
};
