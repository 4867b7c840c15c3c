/*
 * Shows the check-in photographs of a class as a scrolling wall and stores a clerk's judgement on
 * them. The constructor only sets up an empty frame; activate() reads the trainees into trainees_
 * and render() builds the whole wall from that list. A click on a tile leads to enlarge(), whose
 * buttons call markPhoto(), which writes the mark and runs activate() again, so the wall is
 * rebuilt from what is stored rather than patched. Database errors are shown through the dialogs
 * and come back as false.
 */
#include "ReviewWall.h"

#include "RecordChanges.h"
#include "RecordKinds.h"
#include "common/AppState.h"
#include "common/Dialogs.h"
#include "common/FormWidgets.h"
#include "common/PhotoImage.h"
#include "common/Sql.h"
#include "records/PhotoCheck.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{
Dialogs& dialogs()
{
    return *appState().dialogs;
}

QString clock(const QString& t)
{
    // Uses the first four characters: "0905" and "090512" both give "09:05". Shorter text is shown
    // as it is.
    return t.size() >= 4 ? t.left(2) + QLatin1Char(':') + t.mid(2, 2) : t;
}

// Under a photograph: the lesson's code, the type and time, the face check and the mark.
QString caption(const ReviewPhoto& p)
{
    // The lines are joined with newlines for the tile; callers that need a single line replace
    // them.
    QStringList lines{p.lessonKey.right(9), VioTypec(p.ioType) + QLatin1Char(' ') + p.date.right(4) +
                                                QLatin1Char(' ') + clock(p.time)};
    // Cut at the first full-width comma, which leaves the opening clause of the notice.
    if (p.flagged()) lines << FaceCheckNotice(p.faceCheck).section(QStringLiteral("，"), 0, 0);
    if (!p.mark.isEmpty()) lines << QStringLiteral("【") + p.mark + QStringLiteral("】");
    return lines.join(QLatin1Char('\n'));
}
} // namespace

ReviewWall::ReviewWall(const QString& classKey, QWidget* parent) : QDialog(parent), classKey_(classKey)
{
    setObjectName(QStringLiteral("reviewWall"));
    setWindowTitle(QStringLiteral("相片審查"));
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("reviewScroll"));
    scroll_->setWidgetResizable(true);
    auto* close = NamedButton(QStringLiteral("離開"), "closeButton", this);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("每位學員的簽到相片依時間排列；相片未通過人臉檢查的學員列在前"
                                                "面。點相片放大並註記「本人」或「存疑」。"),
                                 this));
    layout->addWidget(scroll_, 1);
    layout->addWidget(close, 0, Qt::AlignRight);
    resize(1000, 700);
}

bool ReviewWall::activate()
{
    try {
        // The list is replaced only when the read succeeds; on an error the old list and the old
        // wall stay.
        trainees_ = ReviewWallOf(classKey_, RecordIdentityColumn());
    } catch (const DbError& e) {
        dialogs().failure(e);
        return false;
    }
    render();
    return true;
}

QWidget* ReviewWall::tile(const ReviewPhoto& p)
{
    // Made without a parent: it gets one in render(), when the layout of its row is added to the
    // wall's layout.
    auto* b = new QToolButton;
    b->setObjectName(QStringLiteral("photo_%1").arg(p.rid));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setIconSize(QSize(120, 90));
    b->setAccessibleName(caption(p).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    if (!p.file.isEmpty()) b->setIcon(QPixmap::fromImage(LoadPhoto(p.file, QSize(120, 90))));
    b->setText(caption(p));
    if (p.flagged() || p.mark == QStringLiteral("存疑")) b->setStyleSheet(QStringLiteral("color: #B05000;"));
    // The photograph is captured by value because a mark replaces trainees_ while this handler is
    // still running; a reference into that list would dangle.
    connect(b, &QToolButton::clicked, this, [this, p] { enlarge(p); });
    return b;
}

void ReviewWall::render()
{
    auto* wall = new QWidget;
    auto* rows = new QVBoxLayout(wall);
    for (const ReviewTrainee& t : trainees_) {
        auto* name = new QLabel(t.name + QStringLiteral("  ") + t.shown +
                                    (t.flagged ? QStringLiteral("  （有相片未通過人臉檢查）") : QString()),
                                wall);
        QFont f = name->font();
        f.setBold(true);
        name->setFont(f);
        rows->addWidget(name);
        auto* line = new QHBoxLayout;
        for (const ReviewPhoto& p : t.photos)
            line->addWidget(tile(p));
        if (t.photos.isEmpty()) line->addWidget(new QLabel(QStringLiteral("沒有簽到紀錄"), wall));
        line->addStretch();
        rows->addLayout(line);
    }
    rows->addStretch();
    // setWidget() deletes the wall shown before together with its tiles, so no pointer to a tile
    // may be kept across a render.
    scroll_->setWidget(wall);
}

bool ReviewWall::markPhoto(int rid, const QString& mark, const QString& note)
{
    try {
        // Written before the wall is read again, so that the new wall shows the mark; true means
        // that both steps went well.
        AuditPhotoReview(rid, mark, note);
    } catch (const DbError& e) {
        dialogs().failure(e);
        return false;
    }
    return activate();
}

void ReviewWall::enlarge(const ReviewPhoto& p)
{
    // On the stack, with exec() blocking until it closes, so the handlers below may hold d by
    // reference.
    QDialog d(this);
    d.setObjectName(QStringLiteral("enlargedPhoto"));
    d.setWindowTitle(QStringLiteral("相片"));
    auto* picture = new QLabel(&d);
    picture->setAlignment(Qt::AlignCenter);
    picture->setMinimumSize(640, 480);
    if (p.file.isEmpty())
        picture->setText(QStringLiteral("沒有相片"));
    else
        picture->setPixmap(QPixmap::fromImage(LoadPhoto(p.file, QSize(640, 480))));
    auto* note = NamedLineEdit("reviewNote", &d);
    note->setText(p.note);
    note->setAccessibleName(QStringLiteral("審查說明"));
    auto* close = NamedButton(QStringLiteral("關閉"), "closeButton", &d);
    // Leaving this way stores nothing: a typed note is kept only together with a mark.
    connect(close, &QPushButton::clicked, &d, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(new QLabel(QStringLiteral("說明"), &d));
    buttons->addWidget(note, 1);
    // Only a photograph that is there can be confirmed or doubted.
    if (!p.file.isEmpty())
        for (const auto& choice : {std::pair{"confirmButton", QStringLiteral("本人")},
                                   std::pair{"doubtButton", QStringLiteral("存疑")}}) {
            auto* button = NamedButton(choice.second, choice.first, &d);
            // Copied because the loop's temporary list is gone by the time the button is clicked.
            const QString mark = choice.second;
            connect(button, &QPushButton::clicked, &d, [this, &d, p, note, mark] {
                // On false the box stays open with the note still in it, so the clerk can try
                // again.
                if (markPhoto(p.rid, mark, note->text())) d.accept();
            });
            buttons->addWidget(button);
        }
    note->setEnabled(!p.file.isEmpty());
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(&d);
    layout->addWidget(new QLabel(caption(p).replace(QLatin1Char('\n'), QStringLiteral("  ")), &d));
    layout->addWidget(picture, 1);
    layout->addLayout(buttons);
    d.exec();
}
