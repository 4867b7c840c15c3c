/*
 * Replaces the camera, the sound output, the time server and the setting of the system clock, so
 * that window tests need no device and no network. The camera's picture is drawn in memory, and
 * the server's time comes from the clock the test supplies. What happened to a double is read from
 * its public fields, and a test steers it by writing such fields before it acts.
 */
#pragma once
// The station's hardware and services as the window tests drive them.
#include "common/Clock.h"
#include "station/StationDevices.h"
#include "station/TimeCheck.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <optional>
#include <utility>
#include <vector>

class FakeCamera : public Camera
{
public:
    QStringList deviceNames{QStringLiteral("Test camera")};
    bool started = false;
    bool stopped = false;
    QImage frame;
    QStringList devices() override { return deviceNames; }
    bool start(int) override
    {
        started = true;
        frame = QImage(320, 240, QImage::Format_RGB888);
        frame.fill(QColor(90, 140, 200));
        QPainter p(&frame);
        p.setBrush(QColor(240, 210, 180));
        p.drawEllipse(110, 50, 100, 130);
        // Ended before the frame goes out: Qt deep-copies an image that a painter still holds.
        p.end();
        emit frameChanged(frame);
        return true;
    }
    QStringList sizes() override { return {QStringLiteral("320x240"), QStringLiteral("640x480")}; }
    void setResolution(int) override {}
    QImage currentFrame() const override { return frame; }
    void stop() override { stopped = true; }
};

class FakeSound : public SoundPlayer
{
public:
    QStringList played;
    void play(const QString& f) override { played << f; }
};

// Answers at once, or (held) keeps the answer until the test releases it.
class FakeServer : public TimeServer
{
public:
    FixedClock* clock = nullptr;
    bool answers = true;
    bool hold = false;
    int asked = 0;
    std::vector<std::pair<QPointer<QObject>, Answer>> held;
    void requestTime(QObject* context, Answer done) override
    {
        ++asked;
        if (hold) {
            held.emplace_back(context, std::move(done));
            return;
        }
        done(answers ? std::optional<QDateTime>(clock->now()) : std::nullopt);
    }
    void release()
    {
        // Emptied before the callbacks run, so one that asks again adds to a fresh list. A context
        // destroyed meanwhile reads as null, and its answer is dropped.
        auto pending = std::move(held);
        held.clear();
        for (auto& [context, done] : pending)
            if (context) done(answers ? std::optional<QDateTime>(clock->now()) : std::nullopt);
    }
};

class FakeSetter : public ClockSetter
{
public:
    bool setClock(const QDateTime&) override { return true; }
};
