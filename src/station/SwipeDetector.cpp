/*
 * Tells a card reader's burst from a person's typing by the gaps between keys, holding characters
 * until Enter, a pause or another key decides.
 */
#include "SwipeDetector.h"

bool SwipeDetector::isIdentityChar(QChar c)
{
    return c.unicode() < 128 && c.isLetterOrNumber();
}

SwipeStep SwipeDetector::releaseAll()
{
    SwipeStep s;
    s.releaseHeld = !held_.isEmpty();
    held_.clear();
    return s;
}

SwipeStep SwipeDetector::key(QChar c, qint64 atMs)
{
    SwipeStep s;
    if (!held_.isEmpty() && atMs - lastMs_ >= gapLimitMs_) s = releaseAll(); // a pause: a person
    // Added after the release, so releaseHeld speaks only of earlier keys and this one starts a
    // new burst.
    held_ += c;
    lastMs_ = atMs;
    s.hold = true;
    return s;
}

SwipeStep SwipeDetector::enter(qint64 atMs)
{
    if (held_.size() >= kShortest && atMs - lastMs_ < gapLimitMs_) {
        SwipeStep s;
        s.swipe = held_;
        held_.clear();
        return s;
    }
    return releaseAll();
}

SwipeStep SwipeDetector::other(qint64)
{
    return releaseAll();
}

bool SwipeDetector::expired(qint64 nowMs) const
{
    // A gap equal to the limit already counts as expired, matching enter().
    return !held_.isEmpty() && nowMs - lastMs_ >= gapLimitMs_;
}

SwipeStep SwipeDetector::expire(qint64 nowMs)
{
    return expired(nowMs) ? releaseAll() : SwipeStep{};
}
