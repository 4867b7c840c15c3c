#pragma once
// The full-screen attendance board: for a second monitor at the desk or a machine that only
// reads. The class, the day and the lesson are chosen in the window (the lesson under way, or the
// next one, by default); the board follows every station's records live.
#include <QDate>
#include <QWidget>

class BoardView;
class QComboBox;
class QDateEdit;

class BoardWindow : public QWidget
{
    Q_OBJECT
public:
    // classKey empty: the classes held on the day are offered.
    explicit BoardWindow(const QString& classKey = QString(), QWidget* parent = nullptr);
    BoardView* view() const { return view_; }
    void showDay(const QDate& day);
    // The lesson of that key, when the chosen class has it on the day.
    bool chooseLesson(const QString& lessonKey);
    // The minute's tick: today's board on the lesson under way, unless someone picked one.
    void followTheDay();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void fillClasses();
    void fillLessons();
    void showChosen();

    QString fixedClass_;
    bool followsTheDay_ = true;
    QComboBox* class_;
    QDateEdit* day_;
    QComboBox* lesson_;
    BoardView* view_;
};

// The board of a class in a window of its own over `parent` (which it does not block), on the
// first lesson of today or, on another day, of the class's first day; closed with its parent.
BoardWindow* OpenBoardWindow(const QString& classKey, QWidget* parent);
