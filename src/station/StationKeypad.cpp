/*
 * Builds the on-screen keypad with fixed coordinates and feeds its keys into a KeypadBuffer. The
 * letter keys and "Clear" are made once and lie below the digits; open() shows or hides them and
 * sets the panel's height to match. Each press ends with the display refreshed and used() emitted,
 * after sent() when the buffer gave an identity. placeAt() works from the current size, so it
 * belongs after open().
 */
#include "StationKeypad.h"
#include "StationLook.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

using station_look::button;
using station_look::face;
using station_look::label;
using station_look::paint;

namespace
{
const int kDisplayHeight = 35;
const int kGap = kDisplayHeight / 7;
} // namespace

KeypadPart::KeypadPart(QWidget* parent) : QObject(parent)
{
    panel_ = new QFrame(parent);
    panel_->setObjectName(QStringLiteral("keypadPanel"));
    panel_->setFrameShape(QFrame::Panel);
    paint(panel_, QColor(0xF0, 0xF0, 0xF0));
    display_ = label(KeypadBuffer::placeholder(), "keypadDisplay", panel_);
    display_->setFont(face(22));
    display_->setGeometry(7, 10, 150, kDisplayHeight);
    auto* close = button(QStringLiteral("✕"), "keypadClose", panel_);
    close->setAccessibleName(QStringLiteral("關閉螢幕輸入"));
    close->setGeometry(165, 10, 30, 30);
    connect(close, &QPushButton::clicked, this, &KeypadPart::closeAsked);
    const char* digitRows[4] = {"789", "456", "123", "0"};
    // With a gap of 5 the digit rows start at 55, 105, 155 and 205, and top ends at 255.
    int top = 10 + kDisplayHeight + 2 * kGap;
    for (const char* row : digitRows) {
        for (int i = 0; row[i]; ++i) {
            const QString d = QString(QLatin1Char(row[i]));
            // The byte array is a temporary, so the pointer to the name holds only during this
            // call.
            QPushButton* b = key(d, QStringLiteral("key%1").arg(d).toLatin1().constData(),
                                 QRect(13 + 60 * i, top, 50, 45));
            connect(b, &QPushButton::clicked, this, [this, d] { press(d); });
        }
        top += 45 + kGap;
    }
    // Steps back to 205, the row of "0", whose key ends at x = 63.
    QPushButton* back = key(QStringLiteral("退格"), "keyBackSpace", QRect(73, top - 45 - kGap, 111, 43));
    connect(back, &QPushButton::clicked, this, [this] { edit(false); });
    top += kGap;
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    for (int i = 0; i < letters.size(); ++i) {
        const QString l = letters.mid(i, 1);
        // Six letters a row: Y and Z fall in the fifth row at x = 7 and 38, and "Clear" follows
        // them from 69.
        QPushButton* b = key(l, QStringLiteral("key%1").arg(l).toLatin1().constData(),
                             QRect(7 + 31 * (i % 6), top + (i / 6) * (30 + kGap), 26, 30));
        connect(b, &QPushButton::clicked, this, [this, l] { press(l); });
        letterKeys_ << b;
    }
    QPushButton* clear = key(QStringLiteral("Clear"), "keyClear", QRect(69, top + 4 * (30 + kGap), 119, 30));
    connect(clear, &QPushButton::clicked, this, [this] { edit(true); });
    letterKeys_ << clear;
    panel_->resize(200, 4 * 45 + kDisplayHeight + 9 * kGap);
    panel_->hide();
}

QPushButton* KeypadPart::key(const QString& caption, const char* name, const QRect& r)
{
    auto* b = button(caption, name, panel_);
    b->setGeometry(r);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(face(18));
    return b;
}

void KeypadPart::open(bool letters)
{
    // 445 with the letters, 260 without. The letter keys start at y = 260, so the low panel ends
    // just above them.
    const int height =
        letters ? 4 * 45 + kDisplayHeight + 16 * kGap + 5 * 30 : 4 * 45 + kDisplayHeight + 9 * kGap;
    for (QPushButton* k : letterKeys_)
        k->setVisible(letters);
    panel_->resize(panel_->width(), height);
    panel_->show();
    panel_->raise();
}

void KeypadPart::close()
{
    panel_->hide();
}

bool KeypadPart::isOpen() const
{
    return panel_->isVisible();
}

QRect KeypadPart::geometry() const
{
    return panel_->geometry();
}

void KeypadPart::placeAt(const QPoint& bottomRight)
{
    panel_->move(bottomRight.x() - panel_->width(), bottomRight.y() - panel_->height());
}

void KeypadPart::press(const QString& key)
{
    // At the fifth key the buffer has already gone back to its placeholder, so the display shows
    // that while the slots of sent() run.
    const QString send = buffer_.press(key);
    display_->setText(buffer_.display());
    if (!send.isEmpty()) emit sent(send);
    display_->setText(buffer_.display());
    emit used();
}

void KeypadPart::edit(bool clear)
{
    clear ? buffer_.clear() : buffer_.backSpace();
    display_->setText(buffer_.display());
    emit used();
}
