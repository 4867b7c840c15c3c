#pragma once
#include "StationState.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

// The network time server (SNTP). A request never blocks: the answer (the server's time, or
// nothing when it cannot be had) comes later through `done`, on the same thread, unless `context`
// is gone by then.
class TimeServer
{
public:
    using Answer = std::function<void(const std::optional<QDateTime>&)>;
    virtual ~TimeServer() = default;
    virtual void requestTime(QObject* context, Answer done) = 0;
};

// Sets the computer's clock; false when it cannot (no right to set the time).
class ClockSetter
{
public:
    virtual ~ClockSetter() = default;
    virtual bool setClock(const QDateTime& to) = 0;
};

// An SNTP client (RFC 4330) on UDP: one request, answered or given up after a short time-out for
// the name lookup and another for the answer; it runs on the event loop and never waits on it.
// A time server's address as the settings give it: a name, an IPv4 address or an IPv6 one
// ("::1", "[::1]"), each with ":port" where it can carry one ("name:123", "[::1]:123"); 123 else.
struct SntpAddress {
    QString host;
    quint16 port = 123;
};
SntpAddress SntpHostAndPort(const QString& text);

class SntpTimeServer : public TimeServer
{
public:
    // host may carry a port ("time.example:123"); the default port is 123.
    explicit SntpTimeServer(QString host, int timeoutMs = 1500);
    void requestTime(QObject* context, Answer done) override;

private:
    QString host_;
    int timeoutMs_;
};

// Sets the system clock through systemd-timedated on the system bus (SetTime), which polkit
// authorises (the package's rule lets the group presvo do it): the program holds no right of its
// own to set the clock.
class TimedatedClockSetter : public ClockSetter
{
public:
    bool setClock(const QDateTime& to) override;
};

struct TimeCheckOutcome {
    bool succeeded = false;
    bool clockBackWarning = false; // show "請勿任意調整電腦時間"
    bool askReminder = false;      // ask the reminder with its two buttons
};

// The network time check with its TimeLog rows, once the server's answer is in (`askedAt` is the
// station's time when the request went out); sets the NTP flag (and the reminder on success).
TimeCheckOutcome set_SNTP(StationState& st, const QString& seType, const QDateTime& askedAt,
                          const std::optional<QDateTime>& serverTime, ClockSetter& setter);

// The SNTP answer's time; nothing when the datagram is no sane server answer to the request whose
// transmit time was `origin`: it must echo that time, be a server's answer (mode 4) of stratum 1
// to 15 without the alarm leap indicator, and carry a time after 2020.
std::optional<QDateTime> ParseSntpReply(const QByteArray& reply, quint64 origin);
