#include "SwipeFilter.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>

namespace
{
bool isEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// A key a card reader may send as part of an identity: one identity character, Shift at most.
bool identityKey(const QKeyEvent* key)
{
    const Qt::KeyboardModifiers others = key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    return !key->isAutoRepeat() && others == Qt::NoModifier && key->text().size() == 1 &&
           SwipeDetector::isIdentityChar(key->text().at(0));
}
} // namespace

SwipeFilter::SwipeFilter(Hooks hooks, QObject* parent) : QObject(parent), hooks_(std::move(hooks))
{
    since_.start();
    expiry_.setSingleShot(true);
    connect(&expiry_, &QTimer::timeout, this, [this] {
        if (detector_.expired(since_.elapsed()))
            apply(detector_.expire(since_.elapsed()));
        else if (detector_.holding())
            expiry_.start(1);
    });
    QCoreApplication::instance()->installEventFilter(this);
}

SwipeFilter::~SwipeFilter()
{
    flush();
}

void SwipeFilter::flush()
{
    if (!detector_.holding()) return;
    apply(detector_.other(since_.elapsed()));
}

bool SwipeFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (replaying_) return false;
    if (event->type() == QEvent::KeyPress) return keyPress(watched, static_cast<QKeyEvent*>(event));
    if (event->type() == QEvent::KeyRelease) return keyRelease(static_cast<const QKeyEvent*>(event));
    return false;
}

bool SwipeFilter::keyPress(QObject* watched, QKeyEvent* key)
{
    const qint64 now = since_.elapsed();
    if ((hooks_.direct && hooks_.direct(watched)) || (hooks_.enabled && !hooks_.enabled())) {
        flush();
        return false;
    }
    if (identityKey(key)) {
        const SwipeStep step = detector_.key(key->text().at(0), now);
        apply(step);
        held_.append({watched, key->key(), key->modifiers(), key->text(), false});
        expiry_.start(detector_.gapLimit());
        return true;
    }
    if (isEnter(key->key()) && !key->isAutoRepeat() && detector_.holding()) {
        const SwipeStep step = detector_.enter(now);
        if (!step.swipe.isEmpty()) {
            expiry_.stop();
            for (const HeldKey& h : held_)
                if (!h.released) owedReleases_.append(h.key);
            owedReleases_.append(key->key());
            while (owedReleases_.size() > 32) // a release that never came is forgotten in time
                owedReleases_.removeFirst();
            held_.clear();
            if (hooks_.swiped) hooks_.swiped(step.swipe);
            return true;
        }
        apply(step);
        return false;
    }
    if (detector_.holding()) apply(detector_.other(now));
    return false;
}

bool SwipeFilter::keyRelease(const QKeyEvent* key)
{
    if (key->isAutoRepeat()) return false;
    for (HeldKey& h : held_)
        if (h.key == key->key() && !h.released) {
            h.released = true;
            return true;
        }
    if (const qsizetype i = owedReleases_.indexOf(key->key()); i >= 0) {
        owedReleases_.removeAt(i);
        return true;
    }
    return false;
}

void SwipeFilter::apply(const SwipeStep& step)
{
    if (step.releaseHeld) giveBack();
}

void SwipeFilter::giveBack()
{
    expiry_.stop();
    const QList<HeldKey> keys = std::exchange(held_, {});
    replaying_ = true;
    for (const HeldKey& h : keys) {
        QObject* to = h.to ? h.to.data() : QGuiApplication::focusObject();
        if (!to) continue;
        QKeyEvent press(QEvent::KeyPress, h.key, h.modifiers, h.text);
        QCoreApplication::sendEvent(to, &press);
        if (h.released) {
            QKeyEvent release(QEvent::KeyRelease, h.key, h.modifiers, h.text);
            QCoreApplication::sendEvent(to, &release);
        }
    }
    replaying_ = false;
}
