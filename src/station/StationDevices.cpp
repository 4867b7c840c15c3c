/*
 * Drives a webcam and a sound effect through Qt Multimedia, creating the backend objects on first
 * use. Starting a camera builds one capture session and sink, which later cameras share; a frame
 * reaching the sink becomes an image, is kept as the latest one and is passed on by signal. The
 * positions given to start and setResolution count in the lists that devices and sizes build, and
 * sizes stays empty until a camera was started.
 */
#include "StationDevices.h"
#include "common/AppState.h"

#include <QBuffer>
#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

// Qt Multimedia is loaded only when a camera is asked for (photographs on): a station without
// photographs never starts the media backend.
QtCamera::QtCamera(QObject* parent) : Camera(parent) {}

void QtCamera::ensureSession()
{
    // Session and sink are built once, so a second start swaps the camera without connecting the
    // frame handler twice.
    if (session_) return;
    session_ = new QMediaCaptureSession(this);
    sink_ = new QVideoSink(this);
    session_->setVideoSink(sink_);
    connect(sink_, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& f) {
        const QImage image = f.toImage();
        // A frame that can't be converted is dropped, and the last good image stays current.
        if (image.isNull()) return;
        frame_ = image;
        emit frameChanged(frame_);
    });
}

QtCamera::~QtCamera()
{
    stop();
}

QStringList QtCamera::devices()
{
    QStringList names;
    for (const QCameraDevice& d : QMediaDevices::videoInputs())
        names << d.description();
    return names;
}

bool QtCamera::start(int index)
{
    const QList<QCameraDevice> all = QMediaDevices::videoInputs();
    if (index < 0 || index >= all.size()) return false;
    ensureSession();
    delete camera_;
    camera_ = new QCamera(all[index], this);
    session_->setCamera(camera_);
    camera_->start();
    return true;
}

QStringList QtCamera::sizes()
{
    QStringList out;
    if (!camera_) return out;
    for (const QCameraFormat& f : camera_->cameraDevice().videoFormats()) {
        const QString text = QStringLiteral("%1x%2").arg(f.resolution().width()).arg(f.resolution().height());
        // Formats that differ only in frame rate or pixel layout share a text, so each size is
        // listed once.
        if (!out.contains(text)) out << text;
    }
    return out;
}

void QtCamera::setResolution(int index)
{
    if (!camera_) return;
    const QStringList all = sizes();
    if (index < 0 || index >= all.size()) return;
    for (const QCameraFormat& f : camera_->cameraDevice().videoFormats())
        if (QStringLiteral("%1x%2").arg(f.resolution().width()).arg(f.resolution().height()) == all[index]) {
            // The first format of that size wins.
            camera_->setCameraFormat(f);
            return;
        }
}

void QtCamera::stop()
{
    if (camera_) camera_->stop();
}

QtSoundPlayer::QtSoundPlayer() = default;

QtSoundPlayer::~QtSoundPlayer()
{
    delete effect_;
}

void QtSoundPlayer::play(const QString& fileName)
{
    if (!effect_) effect_ = new QSoundEffect; // the media backend is loaded at the first sound, not at start
    effect_->stop();
    effect_->setSource(QUrl::fromLocalFile(appState().ProgramFolder + fileName));
    effect_->play();
}

QByteArray EncodeJpeg(const QImage& frame, int quality)
{
    if (frame.isNull()) return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The image is brought to plain 24-bit RGB before saving; a failed save gives an empty result.
    if (!frame.convertToFormat(QImage::Format_RGB888).save(&buffer, "JPG", quality)) return {};
    return bytes;
}
