#pragma once
// The application's keys, watched for a card reader's swipe wherever the focus is.
#include "SwipeDetector.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

class QKeyEvent;

// Installed on the application: a burst of identity characters ended by Enter (SwipeDetector) is
// taken away from whatever has the focus (a box, a screen over the station, an open list) and
// handed to `swiped`; nothing of it reaches the box. A person's keys go where they were typed,
// each held back no longer than the gap limit.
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
};
