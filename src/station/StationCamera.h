#pragma once
// The station's camera, a part of the station window: the live picture, its resolution list
// (shown by a double click on the picture, the choice kept by a double click on the list), and
// the frames the check-ins photograph.
#include "CheckIn.h"

#include <QImage>
#include <QObject>
#include <QRect>

class Camera;
class QComboBox;
class QEvent;
class QFrame;
class QLabel;
class QWidget;

class CameraPart : public QObject
{
    Q_OBJECT
public:
    // Built on `parent`; `camera` may be none (a station that takes no photographs).
    CameraPart(QWidget* parent, Camera* camera);

    void place(const QPoint& at);
    void setVisible(bool on);
    // The activation's choice: the device started (with the resolution kept in the settings),
    // photographs taken without one, or photographs switched on in a run that has no camera.
    void start(int device);
    void runWithout();
    void markMissing();
    bool activated() const { return activated_; }
    // What the check-in photographs with; none without a working camera.
    FrameGrabber grabber();
    // The frame the grabber last encoded, handed over once (the face check looks at it).
    QImage takeLastFrame();
    void stop();

signals:
    // The picture or the list was double clicked: the keyboard goes back to the desk.
    void focusBack();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The resolution list is made when it is first needed (an editable list costs the start).
    QComboBox* sizes();

    Camera* camera_;
    bool activated_ = false;
    bool missing_ = false; // photographs switched on in the running session without a camera
    QImage lastFrame_;
    QFrame* panel_;
    QLabel* video_;
    QComboBox* sizes_ = nullptr;
};
