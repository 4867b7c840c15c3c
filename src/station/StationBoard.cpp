// The station's attendance board and the refused swipes it keeps: the panel opens over the
// earlier rows of the desk and never takes the keyboard, so swipes go on being recorded.
#include "StationWindow.h"

#include "common/Clock.h"
#include "common/DateText.h"
#include "common/Sql.h"
#include "records/DeskExceptions.h"
#include "reports/BoardView.h"

#include <QPushButton>

void StationWindow::buildBoard(QWidget* c)
{
    boardButton_ = new QPushButton(QStringLiteral("出席看板"), c);
    boardButton_->setObjectName(QStringLiteral("boardButton"));
    boardButton_->setAutoDefault(false);
    boardButton_->setFocusPolicy(Qt::NoFocus);
    boardButton_->setCheckable(true);
    boardButton_->setToolTip(QStringLiteral("開啟或關閉本課程的出席看板（刷卡照常記錄）"));
    connect(boardButton_, &QPushButton::clicked, this, &StationWindow::toggleBoard);
    board_ = new BoardView(c);
    board_->setAutoFillBackground(true);
    board_->hide();
}

void StationWindow::placeBoard(const QRect& area, const QRect& button)
{
    board_->setGeometry(area);
    boardButton_->setGeometry(button);
    if (board_->isVisible()) board_->raise();
}

void StationWindow::toggleBoard()
{
    const bool open = !board_->isVisible();
    board_->setVisible(open);
    boardButton_->setChecked(open);
    if (open) {
        board_->raise();
        refreshBoard();
    }
    focusEntry();
}

void StationWindow::refreshBoard()
{
    if (!board_->isVisible() || !hasData_ || (serverLost_ && !offline_)) return;
    if (!st_.classChosen) {
        board_->showNone(QStringLiteral("尚未  講習選定"));
        return;
    }
    const QString today = GregorianToRoc(Today().toString(QStringLiteral("yyyy/MM/dd")));
    if (board_->board().lesson.lessonKey == st_.VINDEX_IO && board_->board().lesson.rocDay == today &&
        board_->board().lesson.classKey == st_.classKey) {
        board_->refresh();
        return;
    }
    try {
        const reports::BoardLessonLookup found = reports::FindBoardLesson(st_.classKey, st_.VINDEX_IO, today);
        if (found.found) board_->setLesson(found.lesson, st_.saveColumn);
    } catch (const DbError&) {
        // The board stays as it was until the lesson can be read again.
    }
}

void StationWindow::boardFollowsConnection()
{
    if (board_->hasLesson()) board_->rewatch();
}

void StationWindow::keepRefusal(const QString& typed, const QString& reason)
{
    if (!hasData_ || (serverLost_ && !offline_)) return;
    // Kept for the board; a refusal that cannot be kept changes nothing at the desk.
    KeepRefusal(Con1(), {Now().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")), st_.stationNo,
                         st_.VINDEX_IO.isEmpty() ? st_.classKey : st_.VINDEX_IO, typed, reason});
}
