#pragma once
// The update service on loopback: the files it publishes below /cco/, each with its status, and
// optionally without a length (sent in chunks). Every request is recorded.
#include "HttpsService.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

struct Published {
    int status = 200;
    QByteArray body;
    bool withoutLength = false;
    int blockDelayMs = 0; // a slow service: each 128 bytes of the body after this long
};

class UpdateService
{
public:
    UpdateService()
    {
        if (!https_.ok()) return;
        https_.server().Get(R"(/cco/(.*))", [this](const httplib::Request& r, httplib::Response& res) {
            https_.record(r);
            std::lock_guard<std::mutex> lock(mutex_);
            const auto it = files_.find(r.matches[1].str());
            if (it == files_.end()) {
                res.status = 404;
                res.set_content("not here", "text/plain");
                return;
            }
            const Published p = it->second;
            res.status = p.status;
            if (p.status >= 300 && p.status < 400) { // a redirect: the body is where to
                res.set_header("Location", p.body.toStdString());
                return;
            }
            const std::string body = p.body.toStdString();
            if (p.blockDelayMs > 0) {
                const int delay = p.blockDelayMs;
                res.set_content_provider(body.size(), "application/octet-stream",
                                         [body, delay](size_t offset, size_t, httplib::DataSink& sink) {
                                             std::this_thread::sleep_for(std::chrono::milliseconds(delay));
                                             return sink.write(body.data() + offset,
                                                               qMin<size_t>(128, body.size() - offset));
                                         });
                return;
            }
            if (!p.withoutLength) return res.set_content(body, "application/octet-stream");
            res.set_chunked_content_provider(
                "application/octet-stream", [body](size_t offset, httplib::DataSink& sink) {
                    if (offset < body.size())
                        sink.write(body.data() + offset, qMin<size_t>(4096, body.size() - offset));
                    else
                        sink.done();
                    return true;
                });
        });
        https_.start();
    }
    bool ok() const { return https_.ok(); }
    QString caFile() const { return https_.caFile(); }
    // Ends with "/": the file names are appended directly.
    QString baseUrl() const { return https_.baseUrl() + QLatin1Char('/'); }
    void publish(const QString& name, const Published& p)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        files_[name.toStdString()] = p;
    }
    // "METHOD /path" of every request so far.
    QStringList requests()
    {
        QStringList out;
        for (const auto& s : https_.seen())
            out << QString::fromStdString(s.method + " " + s.path);
        return out;
    }
    HttpsService& https() { return https_; }

private:
    HttpsService https_;
    std::mutex mutex_;
    std::map<std::string, Published> files_;
};

// Runs the event loop until the condition holds or the time is up; whether it holds.
inline bool WaitFor(const std::function<bool()>& condition, int ms = 20000)
{
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}
