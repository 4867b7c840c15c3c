#pragma once
#include "StationState.h"

#include <QDateTime>
#include <QString>
#include <optional>

// The network time server (SNTP). Returns the server's time, or nothing when it cannot be had.
class TimeServer {
public:
    virtual ~TimeServer() = default;
    virtual std::optional<QDateTime> queryTime() = 0;
};

// Sets the computer's clock; false when it cannot (no right to set the time).
class ClockSetter {
public:
    virtual ~ClockSetter() = default;
    virtual bool setClock(const QDateTime& to) = 0;
};

// An SNTP client (RFC 4330) on UDP: one request, a short time-out so the desk never waits long.
class SntpTimeServer : public TimeServer {
public:
    // host may carry a port ("time.example:123"); the default port is 123.
    explicit SntpTimeServer(QString host, int timeoutMs = 1500);
    std::optional<QDateTime> queryTime() override;

private:
    QString host_;
    int timeoutMs_;
};

// clock_settime on the real-time clock.
class SystemClockSetter : public ClockSetter {
public:
    bool setClock(const QDateTime& to) override;
};

struct TimeCheckOutcome {
    bool succeeded = false;
    bool clockBackWarning = false; // show "請勿任意調整電腦時間"
    bool askReminder = false;      // ask the reminder with its two buttons
};

// One network time check with its TimeLog rows; sets the NTP flag (and the reminder on success).
TimeCheckOutcome set_SNTP(StationState& st, const QString& seType, TimeServer& server, ClockSetter& setter);
