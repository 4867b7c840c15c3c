#pragma once
// The station's hardware: the webcam and the sound player. Real ones use Qt Multimedia; tests
// give their own.
#include <QImage>
#include <QObject>
#include <QStringList>

class QCamera;
class QMediaCaptureSession;
class QSoundEffect;
class QVideoSink;

class Camera : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QStringList devices() = 0;
    // Starts the device at that position of the list; false when there is none.
    virtual bool start(int index) = 0;
    virtual QStringList sizes() = 0;
    virtual void setResolution(int index) = 0;
    // The latest frame; a null image when none has arrived yet.
    virtual QImage currentFrame() const = 0;
    virtual void stop() = 0;

signals:
    void frameChanged(const QImage& frame);
};

class QtCamera : public Camera
{
    Q_OBJECT
public:
    explicit QtCamera(QObject* parent = nullptr);
    ~QtCamera() override;
    QStringList devices() override;
    bool start(int index) override;
    QStringList sizes() override;
    void setResolution(int index) override;
    QImage currentFrame() const override { return frame_; }
    void stop() override;

private:
    void ensureSession();

    QCamera* camera_ = nullptr;
    QMediaCaptureSession* session_ = nullptr;
    QVideoSink* sink_ = nullptr;
    QImage frame_;
};

class SoundPlayer
{
public:
    virtual ~SoundPlayer() = default;
    // Stops what plays and plays the WAV file of that name from the program folder.
    virtual void play(const QString& fileName) = 0;
};

class QtSoundPlayer : public SoundPlayer
{
public:
    QtSoundPlayer();
    ~QtSoundPlayer() override;
    void play(const QString& fileName) override;

private:
    QSoundEffect* effect_ = nullptr;
};

// The frame as JPEG of the given quality; empty when there is none.
QByteArray EncodeJpeg(const QImage& frame, int quality);
