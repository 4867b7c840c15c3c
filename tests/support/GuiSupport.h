#pragma once
// Helpers of the screen tests (they link the widgets).
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QHash>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>
#include <gtest/gtest.h>

// The named child of the screen; a missing one fails the test (and gives null) instead of ending
// the test program.
template <typename T> T* Find(QWidget* screen, const char* name)
{
    T* child = screen->findChild<T*>(QString::fromUtf8(name));
    EXPECT_NE(child, nullptr) << "no " << name;
    return child;
}

// Clicks the named button with the mouse, as a user does.
inline void Click(QWidget* screen, const char* name)
{
    if (auto* b = Find<QPushButton>(screen, name)) QTest::mouseClick(b, Qt::LeftButton);
}

// Types into the named line edit through the input method, as Chinese text arrives at a real desk.
inline void Type(QWidget* screen, const char* name, const QString& text)
{
    QLineEdit* e = Find<QLineEdit>(screen, name);
    if (!e) return;
    e->selectAll();
    QInputMethodEvent ime;
    ime.setCommitString(text);
    QApplication::sendEvent(e, &ime);
}

// Puts the text into the named line edit or editable drop-down as if typed (textEdited is sent).
inline void SetText(QWidget* screen, const char* name, const QString& text)
{
    if (auto* c = screen->findChild<QComboBox*>(QString::fromUtf8(name))) {
        c->setEditText(text);
        emit c->lineEdit()->textEdited(text);
        return;
    }
    QLineEdit* e = Find<QLineEdit>(screen, name);
    if (!e) return;
    e->setText(text);
    emit e->textEdited(text);
}

// Saves a picture of the widget for review when the environment variable (PRESVO_SCREENSHOTS
// unless told) names a folder; false only when it names one and the picture could not be saved.
inline bool SaveScreenshot(QWidget* w, const QString& name, const char* folderVariable = "PRESVO_SCREENSHOTS")
{
    const QString folder = qEnvironmentVariable(folderVariable);
    if (folder.isEmpty()) return true;
    QDir().mkpath(folder);
    return w->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

// Runs `act` on the modal dialog that the next call opens (from inside its event loop).
inline void WhenModalOpens(std::function<void(QWidget*)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            act(modal);
        }
    });
    timer->start();
}

using ModalAct = std::function<void(QWidget*)>;

// Acts on each modal screen as it opens, in turn (a screen without an act of its own is closed),
// and notes the names of the screens that opened.
class ModalScript
{
public:
    explicit ModalScript(std::deque<ModalAct> acts) : acts_(std::move(acts))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || modal == last_) return;
            last_ = modal;
            opened << modal->objectName();
            ModalAct act = acts_.empty() ? ModalAct() : std::move(acts_.front());
            if (!acts_.empty()) acts_.pop_front();
            // Out of the timer's own slot, so that a screen the act opens is acted on in its turn.
            QTimer::singleShot(0, modal, [act, modal] {
                if (act) act(modal);
                if (modal == QApplication::activeModalWidget()) static_cast<QDialog*>(modal)->reject();
            });
        });
        timer_.start(20);
    }
    QStringList opened;

private:
    std::deque<ModalAct> acts_;
    QPointer<QWidget> last_;
    QTimer timer_;
};

// The controls of a screen that a user types into or presses and that have no accessible name
// (object names listed), and the names that two or more of them share ("shared: name") unless
// `mayShare` lists them; Qt's own inner parts are left out.
inline QStringList UnnamedControls(QWidget* screen, const QStringList& mayShare = {})
{
    QStringList out;
    QHash<QString, QStringList> uses;
    for (QWidget* w : screen->findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                             qobject_cast<QComboBox*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
                             qobject_cast<QAbstractSpinBox*>(w);
        if (!control || w->objectName().startsWith(QLatin1String("qt_")) ||
            qobject_cast<QComboBox*>(w->parentWidget()) ||
            qobject_cast<QAbstractSpinBox*>(w->parentWidget()) || qobject_cast<QTabBar*>(w->parentWidget()) ||
            qobject_cast<QAbstractItemView*>(w->parentWidget()))
            continue;
        // The name given to the control first: on this platform a drop-down's accessible Name is
        // its current value (its label reaches the reader through the buddy relation), and two
        // lists showing the same value would seem to share a name.
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        const QString name = !w->accessibleName().trimmed().isEmpty() ? w->accessibleName().trimmed()
                             : a                                      ? a->text(QAccessible::Name).trimmed()
                                                                      : QString();
        if (name.isEmpty())
            out << (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                              : w->objectName());
        else
            uses[name] << w->objectName();
    }
    for (auto it = uses.cbegin(); it != uses.cend(); ++it)
        if (it.value().size() > 1 && !mayShare.contains(it.key()))
            out << QStringLiteral("shared: ") + it.key() + QStringLiteral(" (") +
                       it.value().join(QStringLiteral(", ")) + QLatin1Char(')');
    out.sort();
    return out;
}
