#pragma once
// The attendance board on a screen: the counts, every expected trainee's state, who has not
// checked out yet, what the desk refused and set aside, and the arrivals per minute. It reads the
// board again whenever another station changes the records (ChangeWatch) and when told to; it
// never takes the keyboard, so a desk goes on recording while it is open.
#include "AttendanceBoard.h"

#include <QWidget>
#include <memory>

class ChangeWatch;
class QChartView;
class QLabel;
class QTableWidget;
class QTabWidget;

class BoardView : public QWidget
{
    Q_OBJECT
public:
    explicit BoardView(QWidget* parent = nullptr);
    ~BoardView() override;

    // The lesson to show (read at once), the identity the records carry, and the connection the
    // board reads and watches (the station's working connection by default).
    void setLesson(const reports::BoardLesson& lesson, const QString& identityColumn,
                   const QString& connection = QStringLiteral("Con1"));
    // No lesson to show, and why ("本日無講習").
    void showNone(const QString& why);
    // Reads the board again (the station after its own record, or a change told by the watch).
    void refresh();
    // The connection was replaced (the station went offline or came back): watched anew.
    void rewatch();
    const reports::Board& board() const { return board_; }
    bool hasLesson() const { return !lesson_.lessonKey.isEmpty(); }
    // How many times the board was read: what a test waits for.
    int refreshes() const { return refreshes_; }

    // The absentees' list: printed (the preview), or saved into the class's export folder. The
    // file written, or empty when it could not be (the message was given).
    void printAbsentees();
    QString saveAbsentees(const QString& suffix); // ".pdf", ".csv" or ".xlsx"

signals:
    void refreshed();

protected:
    // Read from across the room: the counts and the names grow with the window.
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildListTab();
    QWidget* buildExceptionsTab();
    QWidget* buildChartTab();
    void renderRows();
    void renderExceptions();
    void renderChart();

    reports::BoardLesson lesson_;
    QString identityColumn_, connection_;
    reports::Board board_;
    reports::BoardReader reader_;
    std::unique_ptr<ChangeWatch> watch_;
    int refreshes_ = 0;

    QLabel* title_;
    QLabel* counts_;
    QLabel* window_;
    QLabel* notOut_;
    QLabel* refusedCount_;
    QTabWidget* tabs_;
    QTableWidget* grid_;
    QTableWidget* refusals_;
    QTableWidget* setAside_;
    QChartView* chart_;
};
