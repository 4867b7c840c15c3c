#pragma once
// The attendance board on a screen: the counts, every expected trainee's state, who has not
// checked out yet, what the desk refused and set aside, and the arrivals per minute. It reads the
// board again whenever the records, registrants, refusals or set-aside records of its class change
// (the change hub: this program's writers and the other desks'), while it shows; it never takes
// the keyboard, so a desk goes on recording while it is open.
#include "AttendanceBoard.h"

#include <QTimer>
#include <QWidget>

struct DataChange;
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
    // board reads (the station's working connection by default, whose changes the hub tells).
    void setLesson(const reports::BoardLesson& lesson, const QString& identityColumn,
                   const QString& connection = QStringLiteral("Con1"));
    // No lesson to show, and why ("本日無講習").
    void showNone(const QString& why);
    // Reads the board again.
    void refresh();
    // The connection was replaced (the station went offline or came back): everything read anew.
    void connectionChanged();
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
    // A change told while the board was hidden is read when it shows.
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildListTab();
    QWidget* buildExceptionsTab();
    QWidget* buildChartTab();
    void renderRows();
    void renderExceptions();
    void renderChart();
    void changed(const DataChange& change);

    reports::BoardLesson lesson_;
    QString identityColumn_, connection_;
    reports::Board board_;
    reports::BoardReader reader_;
    QTimer later_;       // changes close together are read once
    bool stale_ = false; // a change came while the board was hidden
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
