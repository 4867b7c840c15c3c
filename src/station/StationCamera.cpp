/*
 * Shows the camera's frames in a panel, lets the clerk choose a resolution and supplies the frames
 * that become JPEG photographs. The live picture arrives by signal, while a photograph is pulled
 * by the function grabber() returns, which leaves its raw frame behind for takeLastFrame().
 * grabber() gives an empty function without a camera, before start() or runWithout() has set
 * activated_, and after markMissing().
 */
#include "StationCamera.h"
#include "StationDevices.h"
#include "StationLook.h"

#include "common/IniFile.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QLabel>

using station_look::kVideoHeight;
using station_look::kVideoWidth;
using station_look::label;
using station_look::paint;

CameraPart::CameraPart(QWidget* parent, Camera* camera) : QObject(parent), camera_(camera)
{
    panel_ = new QFrame(parent);
    panel_->setObjectName(QStringLiteral("videoPanel"));
    paint(panel_, Qt::black);
    video_ = label(QString(), "videoBox", panel_);
    video_->setGeometry(6, 4, kVideoWidth - 12, kVideoHeight - 8);
    video_->setAlignment(Qt::AlignCenter);
    video_->installEventFilter(this);
    if (!camera_) return;
    connect(camera_, &Camera::frameChanged, video_, [this](const QImage& f) {
        video_->setPixmap(
            QPixmap::fromImage(f).scaled(video_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    });
}

QComboBox* CameraPart::sizes()
{
    if (sizes_) return sizes_;
    sizes_ = new QComboBox(panel_);
    sizes_->setObjectName(QStringLiteral("sizeList"));
    sizes_->setEditable(true);
    sizes_->setGeometry(6, 4, 160, 28);
    sizes_->hide();
    sizes_->installEventFilter(this);
    sizes_->setAccessibleName(QStringLiteral("影像拍照VideoSize"));
    if (camera_) connect(sizes_, qOverload<int>(&QComboBox::activated), camera_, &Camera::setResolution);
    return sizes_;
}

void CameraPart::place(const QPoint& at)
{
    panel_->setGeometry(at.x(), at.y(), kVideoWidth, kVideoHeight);
}

void CameraPart::setVisible(bool on)
{
    panel_->setVisible(on);
}

void CameraPart::start(int device)
{
    activated_ = true;
    if (!camera_) return;
    camera_->start(device);
    sizes()->clear();
    // The local list hides the method of that name from here on; sizes_ is set by now because the
    // call above made it.
    const QStringList sizes = camera_->sizes();
    sizes_->addItems(sizes);
    const QString size = ReadIni(QStringLiteral("Base"), QStringLiteral("影像拍照VideoSize"));
    sizes_->setEditText(size);
    if (!size.trimmed().isEmpty()) camera_->setResolution(static_cast<int>(sizes.indexOf(size)));
}

void CameraPart::runWithout()
{
    activated_ = true;
}

void CameraPart::markMissing()
{
    activated_ = true;
    missing_ = true;
}

FrameGrabber CameraPart::grabber()
{
    if (!camera_ || !activated_ || missing_) return {};
    // The function captures this, so it must not outlive the part. Each call overwrites
    // lastFrame_, so the frame has to be taken before the next grab.
    return [this](int quality) {
        lastFrame_ = camera_->currentFrame();
        return EncodeJpeg(lastFrame_, quality);
    };
}

QImage CameraPart::takeLastFrame()
{
    // A second call without a new grab in between gets a null image.
    return std::exchange(lastFrame_, QImage());
}

void CameraPart::stop()
{
    if (activated_ && camera_) camera_->stop();
}

bool CameraPart::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::MouseButtonDblClick) return QObject::eventFilter(watched, event);
    if (watched == video_) {
        sizes()->setVisible(!sizes_->isVisible());
        emit focusBack();
        return true;
    }
    if (watched == sizes_) {
        WriteIni(QStringLiteral("Base"), QStringLiteral("影像拍照VideoSize"), sizes_->currentText());
        return true;
    }
    return QObject::eventFilter(watched, event);
}
