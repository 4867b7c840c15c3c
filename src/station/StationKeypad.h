#pragma once
// The on-screen keypad, a part of the station window: digits, back space and, for identities with
// letters, the letter keys and "Clear"; its keys never take the keyboard, and the identity is sent
// at the fifth digit (or at the full identity number).
#include "StationInput.h"

#include <QList>
#include <QObject>
#include <QRect>

class QFrame;
class QLabel;
class QPushButton;
class QWidget;

class KeypadPart : public QObject
{
    Q_OBJECT
public:
    explicit KeypadPart(QWidget* parent);

    // Shown, with the letter keys when the identities typed have letters.
    void open(bool letters);
    void close();
    bool isOpen() const;
    QRect geometry() const;
    // Its bottom right corner at that point.
    void placeAt(const QPoint& bottomRight);
    // A key pressed (a click, or a test).
    void press(const QString& key);

signals:
    // The identity the keys made, to be recorded.
    void sent(const QString& identity);
    // A key was used: the keyboard goes back to the desk.
    void used();
    void closeAsked();

private:
    QPushButton* key(const QString& caption, const char* name, const QRect& r);
    void edit(bool clear);

    KeypadBuffer buffer_;
    QFrame* panel_;
    QLabel* display_;
    QList<QPushButton*> letterKeys_;
};
