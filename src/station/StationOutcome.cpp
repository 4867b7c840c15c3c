/*
 * Puts a swipe's outcome in the banner and over whichever window covers the station, then falls
 * back to the ready prompt. The state lives in shownAt_: valid while an outcome is up, invalid
 * when ready. A one-second timer checks its age.
 */
#include "StationOutcome.h"
#include "StationDevices.h"

#include "common/Clock.h"

#include <QApplication>
#include <QTimer>

OutcomePart::OutcomePart(QWidget* parent, QWidget* station, SoundPlayer* sound, std::function<int()> seconds)
    : QObject(parent), station_(station), sound_(sound), seconds_(std::move(seconds))
{
    banner_ = new ResultBanner(parent);
    cover_ = new CoverNotice(station);
    readyTimer_ = new QTimer(this);
    readyTimer_->setInterval(1000);
    connect(readyTimer_, &QTimer::timeout, this, &OutcomePart::resetIfStale);
    readyTimer_->start();
}

void OutcomePart::place(const QRect& area)
{
    banner_->setGeometry(area);
}

// A modal widget is preferred to the active window; cover_ is excluded so the notice is not taken
// for a covering screen.
QWidget* OutcomePart::coveringWindow() const
{
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != station_) return modal;
    QWidget* active = QApplication::activeWindow();
    if (active && active != station_ && active != cover_) return active;
    return nullptr;
}

void OutcomePart::show(ResultBanner::Kind kind, const QString& text)
{
    // Sent first, while the banner and shownAt_ still hold the previous outcome.
    emit replacing();
    banner_->showResult(kind, text);
    shownAt_ = kind == ResultBanner::Kind::Ready ? QDateTime() : Now();
    // Ready leaves the cover notice untouched, so resetIfStale hides it separately.
    if (kind == ResultBanner::Kind::Ready) return;
    if (QWidget* cover = coveringWindow())
        cover_->showOver(cover, kind, text);
    else
        cover_->hide();
}

void OutcomePart::ready()
{
    show(ResultBanner::Kind::Ready, QStringLiteral("請刷卡"));
}

void OutcomePart::holdAgain()
{
    if (showing()) shownAt_ = Now();
}

void OutcomePart::resetIfStale()
{
    // With 5 seconds allowed, an age of 4 stays and 5 resets; seconds_() is asked afresh, so a
    // changed length applies to the outcome already showing.
    if (!showing() || shownAt_.secsTo(Now()) < seconds_()) return;
    cover_->hide();
    ready();
}

void OutcomePart::hideCover()
{
    cover_->hide();
}

void OutcomePart::play(const QString& sound)
{
    if (sound_) sound_->play(sound);
}
