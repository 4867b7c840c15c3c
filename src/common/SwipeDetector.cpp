/*
 * Sorts keystrokes into card swipes and typing by the time between them. Each key goes in with its
 * time and is held back until Enter completes a swipe, or until a pause or another key gives the
 * held keys back through releaseAll. Times must come from one clock and in order, since each is
 * compared with the last held key. HearReader replays a recorded list through a fresh detector and
 * describes the outcome.
 */
#include "SwipeDetector.h"

#include <QStringList>

bool SwipeDetector::isIdentityChar(QChar c)
{
    return c.unicode() < 128 && c.isLetterOrNumber();
}

SwipeStep SwipeDetector::releaseAll()
{
    SwipeStep s;
    // Must be read before the clearing below, which makes holding() false.
    s.releaseHeld = holding();
    held_.clear();
    prefixes_ = 0;
    return s;
}

SwipeStep SwipeDetector::prefix(qint64 atMs)
{
    SwipeStep s;
    // After a pause the step carries both releaseHeld and hold: the older keys go back and this
    // one starts a new run.
    if (holding() && atMs - lastMs_ >= gapLimitMs_) s = releaseAll();
    ++prefixes_;
    lastMs_ = atMs;
    s.hold = true;
    return s;
}

SwipeStep SwipeDetector::key(QChar c, qint64 atMs)
{
    SwipeStep s;
    if (holding() && atMs - lastMs_ >= gapLimitMs_) s = releaseAll(); // a pause: a person
    held_ += c;
    lastMs_ = atMs;
    s.hold = true;
    return s;
}

SwipeStep SwipeDetector::enter(qint64 atMs)
{
    // With a limit of 30, four characters at 0, 10, 20 and 30 and Enter at 40 are a swipe; Enter
    // at 60 is a gap of 30, not under the limit, and releases them. Prefix characters don't count
    // towards kShortest.
    if (held_.size() >= kShortest && atMs - lastMs_ < gapLimitMs_) {
        SwipeStep s;
        s.swipe = held_;
        held_.clear();
        prefixes_ = 0;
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
    return holding() && nowMs - lastMs_ >= gapLimitMs_;
}

SwipeStep SwipeDetector::expire(qint64 nowMs)
{
    return expired(nowMs) ? releaseAll() : SwipeStep{};
}

ReaderHeard HearReader(const QList<ReaderKey>& keys, int gapLimitMs, const QString& prefix, bool tabEnds)
{
    SwipeDetector d(gapLimitMs);
    ReaderHeard out;
    QString typed;
    QStringList gaps;
    qint64 widest = 0;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const ReaderKey& k = keys[i];
        if (i > 0) {
            const qint64 gap = k.atMs - keys[i - 1].atMs;
            gaps << QString::number(gap);
            widest = qMax(widest, gap);
        }
        if (k.c.isNull()) {
            out.identity = d.enter(k.atMs).swipe;
            break;
        }
        typed += k.c;
        // A prefix character counts as one only before the identity starts; later it is judged
        // like any other character.
        if (prefix.contains(k.c) && !d.holdingIdentity())
            d.prefix(k.atMs);
        else if (SwipeDetector::isIdentityChar(k.c))
            d.key(k.c, k.atMs);
        else
            d.other(k.atMs);
    }
    // One substitution for all: what the reader typed is never read as a place of its own ("%1").
    out.text = QStringLiteral("聽到：%1（%2）\n按鍵間隔：%3 毫秒（最長 %4，上限 %5）\n判定：%6")
                   .arg(typed, tabEnds ? QStringLiteral("Tab") : QStringLiteral("Enter"),
                        gaps.isEmpty() ? QStringLiteral("—") : gaps.join(QStringLiteral("、")),
                        QString::number(widest), QString::number(gapLimitMs),
                        out.identity.isEmpty() ? QStringLiteral("人工輸入，不是讀卡機刷卡")
                                               : QStringLiteral("讀卡機刷卡，識別 ") + out.identity);
    return out;
}
