#include "SwipeFilter.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWindow>

namespace
{
bool isEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// A box whose text is hidden (a password), or a screen that hears the reader itself (its test):
// what is typed there stays there.
bool keepsItsKeys(QObject* to)
{
    if (auto* window = qobject_cast<QWindow*>(to)) to = window->focusObject();
    if (auto* box = qobject_cast<QLineEdit*>(to); box && box->echoMode() != QLineEdit::Normal) return true;
    auto* widget = qobject_cast<QWidget*>(to);
    return widget && widget->window()->property("takesSwipes").toBool();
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
    // No key followed within the limit of the last one's arrival: a person's keys go back.
    connect(&expiry_, &QTimer::timeout, this, [this] {
        if (!detector_.holding()) return;
        const qint64 waited = since_.elapsed() - lastArrival_;
        if (waited >= detector_.gapLimit())
            apply(detector_.other(0));
        else
            expiry_.start(int(detector_.gapLimit() - waited));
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
    // The end of a burst is not offered to an open list first (it would close on it): the key
    // itself decides.
    if (event->type() == QEvent::ShortcutOverride && detector_.holdingIdentity() &&
        isTerminator(static_cast<QKeyEvent*>(event)->key()))
        return true;
    if (event->type() == QEvent::KeyPress) return keyPress(watched, static_cast<QKeyEvent*>(event));
    if (event->type() == QEvent::KeyRelease) return keyRelease(static_cast<const QKeyEvent*>(event));
    return false;
}

// The key's own time: the window system's stamp, else (a key made by the program) its arrival.
qint64 SwipeFilter::keyTime(const QKeyEvent* key) const
{
    return key->timestamp() != 0 ? qint64(key->timestamp()) : since_.elapsed();
}

bool SwipeFilter::isPrefix(const QKeyEvent* key) const
{
    return !prefix_.isEmpty() && key->text().size() == 1 && prefix_.contains(key->text().at(0)) &&
           !key->isAutoRepeat();
}

bool SwipeFilter::isTerminator(int key) const
{
    return isEnter(key) || (tabEnds_ && key == Qt::Key_Tab);
}

bool SwipeFilter::keyPress(QObject* watched, QKeyEvent* key)
{
    const qint64 now = keyTime(key);
    if ((hooks_.direct && hooks_.direct(watched)) || (hooks_.enabled && !hooks_.enabled()) ||
        keepsItsKeys(watched)) {
        flush();
        return false;
    }
    // The reader's prefix begins a burst; it is held like an identity character but is no part of it.
    const bool prefix = isPrefix(key) && !detector_.holdingIdentity();
    if (identityKey(key) || prefix) {
        const SwipeStep step = prefix ? detector_.prefix(now) : detector_.key(key->text().at(0), now);
        apply(step);
        held_.append({watched, key->key(), key->modifiers(), key->text(), false});
        lastArrival_ = since_.elapsed();
        expiry_.start(detector_.gapLimit());
        return true;
    }
    if (isTerminator(key->key()) && !key->isAutoRepeat() && detector_.holding()) {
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
