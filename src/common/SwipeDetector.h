#pragma once
// A card reader is a keyboard to the system: it types a card's identity in a burst, a few
// milliseconds a key, and ends it with Enter, into whatever has the keyboard focus. This rule
// tells such a burst from a person's typing by the gaps between the keys alone; the screen layer
// feeds it the keys with their times and does what each step says.
#include <QChar>
#include <QList>
#include <QString>
#include <QtGlobal>

struct SwipeStep {
    bool releaseHeld = false; // the keys held back go where they were typed (a person typed them)
    bool hold = false;        // this key is held back: it may begin or continue a swipe
    QString swipe;            // not empty: the keys held back and this Enter are a swipe
};

class SwipeDetector
{
public:
    static constexpr int kDefaultGapMs = 30;
    // No person types four keys and Enter with every gap under the limit; a burst shorter than
    // that may be a person's quick pair of keys.
    static constexpr int kShortest = 4;

    explicit SwipeDetector(int gapLimitMs = kDefaultGapMs) : gapLimitMs_(qMax(1, gapLimitMs)) {}
    void setGapLimit(int ms) { gapLimitMs_ = qMax(1, ms); }
    int gapLimit() const { return gapLimitMs_; }

    // The characters a card's identity is made of: ASCII letters and digits.
    static bool isIdentityChar(QChar c);

    SwipeStep key(QChar c, qint64 atMs);
    // One of the reader's prefix characters, before any identity character: held, never part of
    // the identity.
    SwipeStep prefix(qint64 atMs);
    bool holdingIdentity() const { return !held_.isEmpty(); }
    SwipeStep enter(qint64 atMs);
    // Any other key (or a key with Ctrl, Alt or Meta, or a repeat): it ends what was held.
    SwipeStep other(qint64 atMs);
    // The time has come to give back what is held when no key followed within the limit.
    bool expired(qint64 nowMs) const;
    SwipeStep expire(qint64 nowMs);
    bool holding() const { return !held_.isEmpty() || prefixes_ > 0; }
    QString held() const { return held_; }

private:
    SwipeStep releaseAll();
    int gapLimitMs_;
    QString held_;
    int prefixes_ = 0; // prefix characters held before the identity
    qint64 lastMs_ = 0;
};

// What the desk hears of one swipe ("測試讀卡機"): the keys with their own times, read by the rule
// with the reader's setup.
struct ReaderKey {
    QChar c;         // the character; QChar() for the terminator
    qint64 atMs = 0; // the key's own time
};
struct ReaderHeard {
    QString identity; // the identity the desk takes (empty: taken as a person's typing)
    QString text;     // what it says, in lines
};
ReaderHeard HearReader(const QList<ReaderKey>& keys, int gapLimitMs, const QString& prefix, bool tabEnds);
