#include "BoardWindow.h"

#include "AttendanceBoard.h"
#include "BoardView.h"
#include "common/AppState.h"
#include "common/Clock.h"
#include "common/DateText.h"
#include "common/Dialogs.h"
#include "common/FormWidgets.h"
#include "common/Sql.h"
#include "data/ClassKey.h"
#include "records/RecordKinds.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QSqlQuery>
#include <QTimer>
#include <QVBoxLayout>

using namespace reports;

namespace
{
Dialogs& dialogs()
{
    return *appState().dialogs;
}

// The lesson under way at `now`, else the next one, else the last.
int lessonAt(const QList<BoardLesson>& lessons, const QString& now)
{
    for (int i = 0; i < lessons.size(); ++i)
        if (now <= lessons[i].checkOutCloses) return i;
    return static_cast<int>(lessons.size()) - 1;
}
} // namespace

BoardWindow::BoardWindow(const QString& classKey, QWidget* parent)
    : QWidget(parent, Qt::Window), fixedClass_(classKey)
{
    setObjectName(QStringLiteral("boardWindow"));
    setWindowTitle(QStringLiteral("出席看板"));
    class_ = NamedCombo("boardClass", false, this);
    day_ = new QDateEdit(Today(), this);
    day_->setObjectName(QStringLiteral("boardDay"));
    day_->setCalendarPopup(true);
    day_->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    lesson_ = NamedCombo("boardLesson", false, this);
    auto* full = NamedButton(QStringLiteral("全螢幕 (F11)"), "boardFullScreen", this);
    auto* close = NamedButton(QStringLiteral("離開"), "boardClose", this);
    view_ = new BoardView(this);
    auto* top = new QHBoxLayout;
    for (const auto& [caption, box] :
         {std::pair<const char*, QWidget*>{"班別", class_}, {"日期", day_}, {"課程", lesson_}}) {
        auto* l = new QLabel(QString::fromUtf8(caption), this);
        l->setBuddy(box);
        box->setAccessibleName(l->text());
        top->addWidget(l);
        top->addWidget(box, box == day_ ? 0 : 1);
    }
    top->addWidget(full);
    top->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(view_, 1);
    connect(full, &QPushButton::clicked, this, [this] { isFullScreen() ? showNormal() : showFullScreen(); });
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    connect(class_, &QComboBox::currentIndexChanged, this, &BoardWindow::fillLessons);
    connect(day_, &QDateEdit::dateChanged, this, &BoardWindow::fillClasses);
    connect(lesson_, &QComboBox::currentIndexChanged, this, &BoardWindow::showChosen);
    // Until someone picks a lesson, the board moves on to the next one as the day goes.
    connect(lesson_, &QComboBox::activated, this, [this] { followsTheDay_ = false; });
    auto* minute = new QTimer(this);
    connect(minute, &QTimer::timeout, this, &BoardWindow::followTheDay);
    minute->start(60000);
    resize(1024, 720);
    fillClasses();
}

void BoardWindow::showDay(const QDate& day)
{
    day_->setDate(day);
}

bool BoardWindow::chooseLesson(const QString& lessonKey)
{
    const int i = lesson_->findData(lessonKey);
    if (i >= 0) lesson_->setCurrentIndex(i);
    return i >= 0;
}

void BoardWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F11) {
        isFullScreen() ? showNormal() : showFullScreen();
        return;
    }
    QWidget::keyPressEvent(event);
}

void BoardWindow::fillClasses()
{
    const QSignalBlocker block(class_);
    class_->clear();
    const QString day = day_->date().toString(QStringLiteral("yyyy/MM/dd"));
    try {
        ForEachRow(QStringLiteral(
                       "select CourseId, Echelon, Course from Courses where DateStart <= ? and DateEnd >= ?"
                       " order by DateStart, RID"),
                   Con1(), {day, day}, [this](const QSqlQuery& q) {
                       const QString key = ClassKeyOf(q.value(0).toString(), q.value(1).toString());
                       if (!fixedClass_.isEmpty() && key != fixedClass_) return;
                       class_->addItem(key + QStringLiteral("  ") + q.value(2).toString().trimmed(), key);
                   });
    } catch (const DbError& e) {
        dialogs().failure(e);
    }
    if (class_->count() == 0 && !fixedClass_.isEmpty()) class_->addItem(fixedClass_, fixedClass_);
    fillLessons();
}

void BoardWindow::followTheDay()
{
    if (!followsTheDay_ || day_->date() != Today()) return;
    try {
        const QList<BoardLesson> lessons =
            BoardLessonsOn(class_->currentData().toString(),
                           GregorianToRoc(day_->date().toString(QStringLiteral("yyyy/MM/dd"))));
        const int now = lessonAt(lessons, Now().time().toString(QStringLiteral("HH:mm")));
        if (now >= 0) chooseLesson(lessons[now].lessonKey);
    } catch (const DbError&) {
        // The board stays on its lesson until the lessons can be read again.
    }
}

void BoardWindow::fillLessons()
{
    QList<BoardLesson> lessons;
    try {
        lessons = BoardLessonsOn(class_->currentData().toString(),
                                 GregorianToRoc(day_->date().toString(QStringLiteral("yyyy/MM/dd"))));
    } catch (const DbError& e) {
        dialogs().failure(e);
    }
    {
        const QSignalBlocker block(lesson_);
        lesson_->clear();
        for (const BoardLesson& l : lessons)
            lesson_->addItem(l.start + QStringLiteral("–") + l.end + QStringLiteral("  ") + l.subject,
                             l.lessonKey);
        lesson_->setCurrentIndex(lessonAt(lessons, Now().time().toString(QStringLiteral("HH:mm"))));
    }
    showChosen();
}

void BoardWindow::showChosen()
{
    const BoardLessonLookup found =
        FindBoardLesson(class_->currentData().toString(), lesson_->currentData().toString(),
                        GregorianToRoc(day_->date().toString(QStringLiteral("yyyy/MM/dd"))));
    if (found.found)
        view_->setLesson(found.lesson, RecordIdentityColumn());
    else
        view_->showNone(class_->count() == 0 ? QStringLiteral("本日無講習") : QStringLiteral("本日無課程"));
}

BoardWindow* OpenBoardWindow(const QString& classKey, QWidget* parent)
{
    auto* w = new BoardWindow(classKey, parent);
    w->setAttribute(Qt::WA_DeleteOnClose);
    if (!w->view()->hasLesson()) {
        try {
            const QDate first =
                ProcessDateOf(QueryScalar(QStringLiteral("select DateStart from Courses where ") +
                                              ClassKey::coursesCondition(),
                                          {classKey})
                                  .toString());
            if (first.isValid()) w->showDay(first);
        } catch (const DbError&) {
            // Today stays chosen.
        }
    }
    w->show();
    return w;
}
