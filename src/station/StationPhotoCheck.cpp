// The face check of each check-in photograph: after the record, its banner and its sound, off the
// input path (a thread of its own, at a low priority); what it finds is kept with the record, and a
// photograph without one whole face is told in amber under the name, with "重拍" to take it again.
#include "StationWindow.h"

#include "StationLook.h"
#include "common/Clock.h"
#include "common/PhotoImage.h"
#include "common/Sql.h"
#include "platform/FaceDetector.h"
#include "records/PhotoCheck.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QThreadPool>

using namespace station_look;

namespace
{
// One check at a time, at a low priority: the desk's own thread keeps the processor it needs.
QThreadPool& photoCheckPool()
{
    static QThreadPool pool;
    static const bool once = [] {
        pool.setMaxThreadCount(1);
        pool.setThreadPriority(QThread::LowPriority);
        return true;
    }();
    (void)once;
    return pool;
}
} // namespace

void StationWindow::buildPhotoCheck()
{
    faceNote_ = new QLabel(banner_);
    faceNote_->setObjectName(QStringLiteral("faceNote"));
    faceNote_->setAlignment(Qt::AlignCenter);
    faceNote_->setFont(face(18));
    faceNote_->setStyleSheet(QStringLiteral("color: #FFC000; background: rgba(0, 0, 0, 110);"));
    faceNote_->hide();
    retakeButton_ = new QPushButton(QStringLiteral("重拍"), banner_);
    retakeButton_->setObjectName(QStringLiteral("retakeButton"));
    retakeButton_->setFocusPolicy(Qt::NoFocus);
    retakeButton_->setAutoDefault(false);
    retakeButton_->setFont(face(16));
    retakeButton_->hide();
    connect(retakeButton_, &QPushButton::clicked, this, &StationWindow::retakePhoto);
}

void StationWindow::hidePhotoNote()
{
    faceNote_->hide();
    retakeButton_->hide();
    if (banner_->noteSpace() != 0) banner_->setNoteSpace(0);
}

// The note in amber under the name, the outcome's lines fitted above it.
void StationWindow::showPhotoNote(const QString& text, bool retake)
{
    const int h = 36;
    banner_->setNoteSpace(h);
    faceNote_->setText(text);
    faceNote_->setGeometry(0, banner_->height() - h, banner_->width() - (retake ? 92 : 0), h);
    retakeButton_->setGeometry(banner_->width() - 90, banner_->height() - h + 2, 88, h - 4);
    faceNote_->show();
    faceNote_->raise();
    retakeButton_->setVisible(retake);
    if (retake) retakeButton_->raise();
}

void StationWindow::checkPhoto(int rid, const QString& path)
{
    photoInHand_ = {rid, path};
    if (!st_.faceCheck || rid == 0 || path.isEmpty()) return;
    ++faceChecksRunning_;
    QPointer<StationWindow> self(this);
    photoCheckPool().start([self, rid, path] {
        const QString code = FaceCode(FindFaces(QImage(path)).outcome);
        // Back on the station's thread, which owns the connection.
        QMetaObject::invokeMethod(
            qApp,
            [self, rid, path, code] {
                if (self) self->photoChecked(rid, path, code);
            },
            Qt::QueuedConnection);
    });
}

void StationWindow::photoChecked(int rid, const QString& path, const QString& code)
{
    --faceChecksRunning_;
    if (!code.isEmpty()) KeepFaceCheck(Con1(), rid, st_.stationNo, code); // the record stands either way
    if (photoInHand_.rid == rid && photoInHand_.path == path && banner_->isVisible()) {
        const QString notice = FaceCheckNotice(code);
        if (notice.isEmpty())
            hidePhotoNote();
        else
            showPhotoNote(notice, static_cast<bool>(grabber()));
    }
    emit photoCheckDone(rid, code);
}

void StationWindow::retakePhoto()
{
    const FrameGrabber grab = grabber();
    const PhotoInHand photo = photoInHand_;
    if (!grab || photo.path.isEmpty()) return;
    const QString error = RetakePhotograph(photo.path, grab(st_.jpegQuality));
    if (!error.isEmpty()) {
        showError(error);
        focusEntry();
        return;
    }
    thumbs_[0]->setPixmap(
        QPixmap::fromImage(LoadPhoto(photo.path, thumbs_[0]->size())
                               .scaled(thumbs_[0]->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    showPhotoNote(QStringLiteral("重新檢查相片中…"), false);
    resultAt_ = Now(); // the banner stays for the new check's seconds
    checkPhoto(photo.rid, photo.path);
    focusEntry();
}
