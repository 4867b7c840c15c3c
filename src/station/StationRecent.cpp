/*
 * Keeps the nine newest outcomes on screen, the top one large on a raised panel and the others as
 * plain rows on the parent window. push() adds a row to rows_, rewrites the texts from it and
 * moves the thumbnails down by one. rows_ is the source of the texts, while the pictures live only
 * in the labels. place() sets geometry and hides rows that do not fit, and a right click on a
 * row's text becomes deleteAsked() with the row's number.
 */
#include "StationRecent.h"
#include "StationLook.h"

#include "common/PhotoImage.h"

#include <QFrame>
#include <QLabel>
#include <QMouseEvent>

using station_look::face;
using station_look::kRowTops;
using station_look::label;
using station_look::paint;

RecentPanel::RecentPanel(QWidget* parent) : QObject(parent)
{
    panel_ = new QFrame(parent);
    panel_->setObjectName(QStringLiteral("PanelIO"));
    panel_->setFrameShape(QFrame::Panel);
    panel_->setFrameShadow(QFrame::Raised);
    paint(panel_, QColor(0xD3, 0xD1, 0xD0));
    for (int i = 0; i < RecentRows::count(); ++i) {
        // The top row is a child of the panel, so its geometry in place() is relative to the
        // panel; the others use the window's coordinates.
        QWidget* on = i == 0 ? static_cast<QWidget*>(panel_) : parent;
        text_[i] = label(QString(), QStringLiteral("LabIO%1").arg(i + 1).toLatin1().constData(), on);
        text_[i]->setFont(face(i == 0 ? 32 : 23));
        text_[i]->setWordWrap(i == 0);
        text_[i]->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
        const QColor back = (i == 0 || i % 2 == 0) ? QColor(0xD3, 0xD1, 0xD0) : QColor(0xF1, 0xDF, 0xD4);
        paint(text_[i], back, Qt::blue);
        text_[i]->installEventFilter(this);
        thumbs_[i] = label(QString(), QStringLiteral("Image%1").arg(i + 1).toLatin1().constData(), on);
        // A picture made for the large top thumbnail moves down unchanged, so the small labels
        // must scale it themselves.
        thumbs_[i]->setScaledContents(i != 0);
        thumbs_[i]->setAlignment(Qt::AlignCenter);
    }
}

void RecentPanel::push(const RecentRow& row, const QString& photo)
{
    rows_.push(row);
    render();
    // From the bottom up, so each picture is copied before it is overwritten; from the top down,
    // row 0's picture would end up in every row.
    for (int i = RecentRows::count() - 1; i > 0; --i)
        thumbs_[i]->setPixmap(thumbs_[i - 1]->pixmap());
    if (!photo.isEmpty()) showPhoto(thumbs_[0], photo);
}

void RecentPanel::showNewestPhoto(const QString& photo)
{
    showPhoto(thumbs_[0], photo);
}

// Scaled to the label's size at this moment, with the proportions kept; a later place() does not
// load the file again.
void RecentPanel::showPhoto(QLabel* thumb, const QString& photo)
{
    thumb->setPixmap(
        QPixmap::fromImage(LoadPhoto(photo, thumb->size())
                               .scaled(thumb->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void RecentPanel::markDeleted(int recordRid)
{
    rows_.markDeleted(recordRid);
    render();
}

void RecentPanel::showPhotos(bool on)
{
    for (QLabel* t : thumbs_)
        t->setVisible(on);
}

void RecentPanel::place(int width, int top, int clientHeight, bool photos)
{
    panel_->setGeometry(0, top, width, kRowTops[1] - top);
    // With photos in a window 800 wide, the text runs from 2 to 668 and the 130 pixel thumbnail
    // from 668 to 798, leaving 2 pixels at the edge.
    text_[0]->setGeometry(2, 2, panel_->width() - (photos ? 134 : 4), panel_->height() - 4);
    thumbs_[0]->setGeometry(width - 132, 2, 130, panel_->height() - 4);
    for (int i = 1; i < RecentRows::count(); ++i) {
        // A row is shown only when its full 50 pixels fit; a partly visible one is hidden. The top
        // row is not tested.
        const bool fits = kRowTops[i] + 50 <= clientHeight;
        text_[i]->setGeometry(0, kRowTops[i], photos ? width - 73 : width, 50);
        text_[i]->setVisible(fits);
        thumbs_[i]->setGeometry(width - 73, kRowTops[i], 73, 50);
        thumbs_[i]->setVisible(fits && photos);
    }
}

int RecentPanel::width() const
{
    return panel_->width();
}

// Rewrites every row, since after a push each text belongs one row lower. The strike-out and
// colour are set both ways, or a row would keep the look of the record it showed before.
void RecentPanel::render()
{
    for (int i = 0; i < RecentRows::count(); ++i) {
        const RecentRow& r = rows_.at(i);
        text_[i]->setText(RecentRows::shownText(r));
        QFont f = text_[i]->font();
        f.setStrikeOut(r.deleted);
        text_[i]->setFont(f);
        QPalette p = text_[i]->palette();
        p.setColor(QPalette::WindowText, r.deleted ? Qt::darkGray : Qt::blue);
        text_[i]->setPalette(p);
    }
}

bool RecentPanel::eventFilter(QObject* watched, QEvent* event)
{
    // The type is tested first because the cast to QMouseEvent holds only for mouse events.
    // Returning true ends the click here; everything else goes on as usual.
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton)
        for (int i = 0; i < RecentRows::count(); ++i)
            if (watched == text_[i]) {
                emit deleteAsked(i);
                return true;
            }
    return QObject::eventFilter(watched, event);
}
