/*
 * Lays an attendance board over part of the station window and opens or closes it with a button.
 * The board is built on first use, and the owner supplies two callbacks: one telling which class
 * and lesson to follow, the other returning the focus after a click. The owner also calls in when
 * the layout, the lesson or the connection changes; those calls do nothing to a board that was
 * never opened.
 */
#include "StationBoard.h"

#include "common/Clock.h"
#include "common/DateText.h"
#include "common/Sql.h"
#include "reports/BoardView.h"

#include <QPushButton>

BoardPart::BoardPart(QWidget* parent, std::function<BoardFollow()> follow, std::function<void()> focusBack)
    : QObject(parent), follow_(std::move(follow)), focusBack_(std::move(focusBack)), parent_(parent)
{
    button_ = new QPushButton(QStringLiteral("出席看板"), parent);
    button_->setObjectName(QStringLiteral("boardButton"));
    button_->setAutoDefault(false);
    // Clicking must not draw the keyboard focus away from the window's input.
    button_->setFocusPolicy(Qt::NoFocus);
    button_->setCheckable(true);
    button_->setToolTip(QStringLiteral("開啟或關閉本課程的出席看板（刷卡照常記錄）"));
    connect(button_, &QPushButton::clicked, this, &BoardPart::toggle);
}

BoardView* BoardPart::board()
{
    if (board_) return board_;
    board_ = new BoardView(parent_);
    board_->setAutoFillBackground(true);
    board_->setGeometry(area_);
    board_->hide();
    return board_;
}

void BoardPart::place(const QRect& area, const QRect& button)
{
    // Remembered even without a board, because board() places a new one from it.
    area_ = area;
    button_->setGeometry(button);
    if (!board_) return;
    board_->setGeometry(area);
    if (board_->isVisible()) board_->raise();
}

void BoardPart::toggle()
{
    const bool open = !board()->isVisible();
    board_->setVisible(open);
    // Set from the board's real state, since a checkable button has already flipped itself by the
    // time of the click.
    button_->setChecked(open);
    if (open) {
        board_->raise();
        // Must follow setVisible, as refresh ignores a hidden board.
        refresh();
    }
    focusBack_();
}

void BoardPart::refresh()
{
    const BoardFollow f = follow_();
    // When the class cannot be read just now, the board keeps what it shows.
    if (!board_ || !board_->isVisible() || !f.readable) return;
    if (!f.classChosen) {
        board_->showNone(QStringLiteral("尚未  講習選定"));
        return;
    }
    const QString today = GregorianToRoc(Today().toString(QStringLiteral("yyyy/MM/dd")));
    // The lesson in view follows its changes by itself.
    if (board_->board().lesson.lessonKey == f.lessonKey && board_->board().lesson.rocDay == today &&
        board_->board().lesson.classKey == f.classKey)
        return;
    try {
        const reports::BoardLessonLookup found = reports::FindBoardLesson(f.classKey, f.lessonKey, today);
        if (found.found) board_->setLesson(found.lesson, f.saveColumn);
    } catch (const DbError&) {
        // The board stays as it was until the lesson can be read again.
    }
}

void BoardPart::followConnection()
{
    if (board_ && board_->hasLesson()) board_->connectionChanged();
}
