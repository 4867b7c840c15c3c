#pragma once
// The station's attendance board, a part of the station window: the panel opens over the earlier
// rows of the desk by its button and never takes the keyboard, so swipes go on being recorded;
// open, it follows the lesson in hand.
#include <QObject>
#include <QRect>
#include <QString>
#include <functional>

class BoardView;
class QPushButton;
class QWidget;

// What the board follows: the desk's class and lesson in hand, and whether records can be read.
struct BoardFollow {
    bool readable = false; // a database to read (not a server gone away without the journal)
    bool classChosen = false;
    QString classKey, lessonKey, saveColumn;
};

class BoardPart : public QObject
{
    Q_OBJECT
public:
    // Built on `parent`; `follow` tells what the desk has in hand, `focusBack` gives the keyboard
    // back to the desk after the button.
    BoardPart(QWidget* parent, std::function<BoardFollow()> follow, std::function<void()> focusBack);
    void place(const QRect& area, const QRect& button);
    // The open board follows the lesson in hand (the lesson's changes it follows by itself).
    void refresh();
    // The working connection changed (offline to the journal, or back): the board reads anew.
    void followConnection();
    void toggle();

private:
    // The board is made when it is first opened (its chart costs the start otherwise).
    BoardView* board();

    std::function<BoardFollow()> follow_;
    std::function<void()> focusBack_;
    QWidget* parent_;
    QRect area_;
    BoardView* board_ = nullptr;
    QPushButton* button_;
};
