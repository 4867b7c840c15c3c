#pragma once
// The outcome of a swipe, a part of the station window: the result banner read across the room,
// the same outcome over a screen that covers the station, the sound, and the return to "請刷卡"
// once the outcome has shown its seconds.
#include "StationPanels.h"

#include <QDateTime>
#include <QObject>
#include <QRect>
#include <functional>

class CoverNotice;
class SoundPlayer;
class QTimer;

class OutcomePart : public QObject
{
    Q_OBJECT
public:
    // The banner on `parent`; `station` is the window a covering screen is told apart from;
    // `seconds` says how long an outcome stays.
    OutcomePart(QWidget* parent, QWidget* station, SoundPlayer* sound, std::function<int()> seconds);

    ResultBanner* banner() const { return banner_; }
    void place(const QRect& area);
    // The outcome in the banner, and over the screen that covers the station when one does.
    void show(ResultBanner::Kind kind, const QString& text);
    // "請刷卡".
    void ready();
    // An outcome is in the banner (not the ready state).
    bool showing() const { return shownAt_.isValid(); }
    // The outcome in the banner stays its seconds again from now (its photograph was retaken).
    void holdAgain();
    // Back to the ready state when the outcome has shown its seconds.
    void resetIfStale();
    // The notice over a covering screen goes (the screen closed).
    void hideCover();
    // Stops what plays and plays the sound of that file.
    void play(const QString& sound);

signals:
    // Before an outcome replaces the one in the banner.
    void replacing();

private:
    QWidget* coveringWindow() const;

    QWidget* station_;
    SoundPlayer* sound_;
    std::function<int()> seconds_;
    ResultBanner* banner_;
    CoverNotice* cover_;
    QTimer* readyTimer_;
    QDateTime shownAt_; // when the banner's outcome was shown (invalid: the ready state)
};
