#pragma once
#include <QDate>
#include <QDateTime>

// Every "now" and "today" of the program comes from here, so tests can set the time.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    QDate today() const { return now().date(); }
};

class SystemClock : public Clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

// A clock that stands still at a set moment until moved.
class FixedClock : public Clock
{
public:
    explicit FixedClock(QDateTime at) : at_(std::move(at)) {}
    QDateTime now() const override { return at_; }
    void set(const QDateTime& at) { at_ = at; }
    void advanceSeconds(qint64 s) { at_ = at_.addSecs(s); }

private:
    QDateTime at_;
};

// The program's "now" and "today": the clock of the application state, or the system clock
// while none is set.
const Clock& ProgramClock();
inline QDateTime Now()
{
    return ProgramClock().now();
}
inline QDate Today()
{
    return ProgramClock().today();
}
