#pragma once
// Camera frames composed from a real face photograph that a Debian package ships: the astronaut
// portrait of python3-skimage (public domain), 512 × 512, one face in its upper middle.
#include <QImage>
#include <QPainter>

inline QImage FacePhotograph()
{
    static const QImage astronaut(
        QStringLiteral("/usr/lib/python3/dist-packages/skimage/data/astronaut.png"));
    return astronaut;
}

enum class FaceFrameKind { One, Two, Small, None };

// A 640 × 480 frame: the portrait once, twice side by side, once small in a corner, or a
// part of it without the face (the suit below the face).
inline QImage FaceFrame(FaceFrameKind kind)
{
    QImage frame(640, 480, QImage::Format_RGB888);
    frame.fill(QColor(70, 80, 90));
    const QImage face = FacePhotograph();
    QPainter p(&frame);
    switch (kind) {
    case FaceFrameKind::One:
        p.drawImage(QRect(80, 0, 480, 480), face);
        break;
    case FaceFrameKind::Two:
        p.drawImage(QRect(0, 80, 320, 320), face);
        p.drawImage(QRect(320, 80, 320, 320), face);
        break;
    case FaceFrameKind::Small:
        p.drawImage(QRect(420, 260, 200, 200), face);
        break;
    case FaceFrameKind::None:
        p.drawImage(QRect(0, 0, 640, 480), face, QRect(0, 300, 512, 212));
        break;
    }
    p.end();
    return frame;
}
