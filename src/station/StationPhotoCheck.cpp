// The face check of each check-in photograph: after the record, its banner and its sound, off the
// input path (a thread of its own, at a low priority, with a connection of its own that keeps
// what it finds with the record); a photograph without one whole face is told in amber under the
// name, with "重拍" to take it again. The check reads the camera's frame itself, before the
// compression of the stored photograph.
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
#include <QSqlDatabase>
#include <QSqlError>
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

// The check's own connection to the working database, made on the pool's thread (a connection
// belongs to the thread that made it) and made again when the station opened another database.
struct CheckConnection {
    QString name, of;
    ~CheckConnection() { close(); }
    void close()
    {
        if (name.isEmpty()) return;
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
        name.clear();
    }
};
thread_local CheckConnection checkConnection;

// Keeps the outcome with the record through the check's connection; the error text or empty.
QString keepOnCheckThread(const QString& databaseOf, int rid, const QString& station, const QString& code)
{
    static QAtomicInt made;
    if (checkConnection.of != databaseOf) checkConnection.close();
    if (checkConnection.name.isEmpty()) {
        checkConnection.name = QStringLiteral("FaceCheck%1").arg(made.fetchAndAddRelaxed(1));
        checkConnection.of = databaseOf;
        QSqlDatabase::cloneDatabase(QStringLiteral("Con1"), checkConnection.name);
    }
    QSqlDatabase db = QSqlDatabase::database(checkConnection.name, false);
    if (!db.isOpen() && !db.open()) return db.lastError().text();
    return KeepFaceCheck(db, rid, station, code);
}
} // namespace

void StationWindow::closePhotoChecks()
{
    // The pool's connection is closed on its own thread, while the program still runs.
    photoCheckPool().start([] { checkConnection.close(); });
    photoCheckPool().waitForDone();
}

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

void StationWindow::checkPhoto(int rid, const QString& path, const QImage& frame)
{
    photoInHand_ = {rid, path};
    if (!st_.faceCheck || rid == 0 || path.isEmpty()) return;
    ++faceChecksRunning_;
    QPointer<StationWindow> self(this);
    const QSqlDatabase con = Con1();
    const QString databaseOf = con.driverName() + QLatin1Char('|') + con.hostName() + QLatin1Char('|') +
                               QString::number(con.port()) + QLatin1Char('|') + con.databaseName() +
                               QLatin1Char('|') + con.userName();
    const QString station = st_.stationNo;
    photoCheckPool().start([self, rid, path, frame, databaseOf, station] {
        // The camera's own frame when the desk has it; the stored photograph otherwise.
        const QString code = FaceCode(FindFaces(frame.isNull() ? QImage(path) : frame).outcome);
        if (!code.isEmpty())
            if (const QString error = keepOnCheckThread(databaseOf, rid, station, code); !error.isEmpty())
                qWarning("face check of record %d not kept: %s", rid, qPrintable(error)); // the record stands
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
    const QImage frame = lastFrame_;
    lastFrame_ = QImage();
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
    checkPhoto(photo.rid, photo.path, frame);
    focusEntry();
}
