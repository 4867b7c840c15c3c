#pragma once
// The application's keys, watched for a card reader's swipe wherever the focus is.
#include "common/SwipeDetector.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

class QKeyEvent;

// Installed on the application: a burst of identity characters ended by the reader's terminator
// (Enter or Tab), after any of the reader's prefix characters (SwipeDetector), is taken away from
// whatever has the focus (a box, a screen over the station, an open list) and handed to
// `swiped`; nothing of it reaches the box, the prefix neither. A person's keys go where they were
// typed, each held back no longer than the gap limit. The gaps are those of the keys' own times
// (the window system's time stamp of each key), so keys a busy program takes late are told by
// when they were typed, not when they arrived. A password box never takes part.
class SwipeFilter : public QObject
{
    Q_OBJECT
public:
    struct Hooks {
        std::function<bool(QObject*)> direct;       // keys for this receiver go there untouched
        std::function<bool()> enabled;              // a swipe can be taken now
        std::function<void(const QString&)> swiped; // the identity the card reader typed
    };
    SwipeFilter(Hooks hooks, QObject* parent);
    ~SwipeFilter() override;
    void setGapLimit(int ms) { detector_.setGapLimit(ms); }
    // The reader's setup: characters it sends before an identity, and whether it ends with Tab.
    void setReader(const QString& prefix, bool tabEnds)
    {
        prefix_ = prefix;
        tabEnds_ = tabEnds;
    }
    // A key that ends a reader's burst (Enter, and Tab when the reader ends so).
    bool isTerminator(int key) const;
    // Gives back what is held at once (a test, or the filter leaving).
    void flush();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct HeldKey {
        QPointer<QObject> to;
        int key = 0;
        Qt::KeyboardModifiers modifiers;
        QString text;
        bool released = false;
    };
    bool keyPress(QObject* watched, QKeyEvent* key);
    bool keyRelease(const QKeyEvent* key);
    void apply(const SwipeStep& step);
    void giveBack();

    Hooks hooks_;
    SwipeDetector detector_;
    QElapsedTimer since_;
    QTimer expiry_;
    QList<HeldKey> held_;
    QList<int> owedReleases_; // releases of a swipe's keys that are still to come
    bool replaying_ = false;
    QString prefix_;
    bool tabEnds_ = false;
    qint64 lastArrival_ = 0; // when the last held key reached the program
    qint64 keyTime(const QKeyEvent* key) const;
    bool isPrefix(const QKeyEvent* key) const;
};
