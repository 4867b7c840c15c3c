#pragma once
// A labelled set of desk frames (640 × 480) for the face check, composed from public-domain
// pictures that python3-skimage ships: the astronaut portrait for a face; coffee, chelsea the
// cat, the rocket, the horse, the motorcycle, the coins, the moon and textures for none. Each
// frame is made as a desk's camera would see it (light, noise, tilt, crop, size, a turned head,
// two people) and labelled with what the clerk must be told.
#include "FaceFrames.h"
#include "platform/FaceDetector.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QTransform>
#include <vector>

// What the check told, in words (for the test's and the benchmark's tables).
inline const char* OutcomeName(FaceOutcome o)
{
    switch (o) {
    case FaceOutcome::One:
        return "one";
    case FaceOutcome::None:
        return "none";
    case FaceOutcome::Several:
        return "several";
    case FaceOutcome::TooSmall:
        return "too small";
    case FaceOutcome::CutOff:
        return "cut off";
    case FaceOutcome::Unchecked:
        break;
    }
    return "unchecked";
}

struct LabelledFrame {
    QString name;
    QImage frame;
    FaceOutcome label;
};

namespace face_set
{
inline QImage skimage(const char* file)
{
    return QImage(QStringLiteral("/usr/lib/python3/dist-packages/skimage/data/") + QLatin1String(file))
        .convertToFormat(QImage::Format_RGB888);
}

inline QImage blank(QColor c = QColor(70, 80, 90))
{
    QImage f(640, 480, QImage::Format_RGB888);
    f.fill(c);
    return f;
}

// The portrait drawn into the frame at `target`, turned by `degrees` about its centre.
inline QImage portrait(QRect target, double degrees = 0, QColor background = QColor(70, 80, 90))
{
    QImage f = blank(background);
    QPainter p(&f);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(target.center());
    p.rotate(degrees);
    p.translate(-target.center());
    p.drawImage(target, FacePhotograph());
    p.end();
    return f;
}

// Light scaled by `factor`, with sensor noise of `noise` levels (a fixed seed: the same set always).
inline QImage lit(QImage f, double factor, int noise = 0, quint32 seed = 1)
{
    QRandomGenerator g(seed);
    for (int y = 0; y < f.height(); ++y) {
        uchar* line = f.scanLine(y);
        for (int x = 0; x < f.width() * 3; ++x) {
            const int n = noise ? g.bounded(2 * noise + 1) - noise : 0;
            line[x] = static_cast<uchar>(std::clamp(static_cast<int>(line[x] * factor) + n, 0, 255));
        }
    }
    return f;
}

// The frame as the station stores it: JPEG at its quality, read back.
inline QImage stored(const QImage& f, int quality = 15)
{
    QByteArray jpeg;
    QBuffer b(&jpeg);
    b.open(QIODevice::WriteOnly);
    f.save(&b, "JPEG", quality);
    return QImage::fromData(jpeg, "JPEG").convertToFormat(QImage::Format_RGB888);
}

inline QImage scene(const char* file)
{
    QImage f = blank();
    QPainter p(&f);
    p.drawImage(f.rect(), skimage(file));
    return f;
}
} // namespace face_set

inline std::vector<LabelledFrame> FaceSet()
{
    using namespace face_set;
    using O = FaceOutcome;
    const QRect whole(80, 0, 480, 480);
    std::vector<LabelledFrame> s;
    const auto add = [&s](const char* name, const QImage& f, O label) {
        s.push_back({QString::fromUtf8(name), f, label});
    };
    // One face, in the light of a desk and of a dim hall.
    add("one, 480 px", portrait(whole), O::One);
    add("one, 400 px, left", portrait(QRect(20, 40, 400, 400)), O::One);
    add("one, 360 px, right", portrait(QRect(260, 60, 360, 360)), O::One);
    add("one, stored at 15", stored(portrait(whole)), O::One);
    add("backlit", lit(portrait(whole, 0, QColor(250, 250, 245)), 0.75), O::One);
    add("dim x0.35", lit(portrait(whole), 0.35), O::One);
    add("dim x0.2", lit(portrait(whole), 0.2), O::One);
    add("dim x0.2, noise", lit(portrait(whole), 0.2, 6), O::One);
    add("dim x0.12, noise", lit(portrait(whole), 0.12, 4, 2), O::One);
    add("dim x0.12, noise 2", lit(portrait(whole), 0.12, 5, 3), O::One);
    add("dim x0.12, noise, stored", stored(lit(portrait(whole), 0.12, 4, 4)), O::One);
    add("low resolution, blurred",
        portrait(whole).scaled(160, 120).scaled(640, 480, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
        O::One);
    for (const double d : {15.0, -15.0, 30.0, -30.0, 45.0, -45.0})
        add(qPrintable(QStringLiteral("tilted %1").arg(d)), portrait(whole, d), O::One);
    add("tilted 30, stored", stored(portrait(whole, 30)), O::One);
    add("turned head (0.7 wide)", portrait(QRect(152, 0, 336, 480)), O::One);
    add("turned head (0.7 wide), stored", stored(portrait(QRect(152, 0, 336, 480))), O::One);
    add("turned head (0.8 wide)", portrait(QRect(128, 0, 384, 480)), O::One);
    // Cut by the frame's edge: about a fifth of the face outside it (the whole portrait's face is
    // at x 242-337, y 60-155 of the frame).
    add("cut by the left edge", portrait(QRect(-180, 0, 480, 480)), O::CutOff);
    add("cut by the top edge", portrait(QRect(80, -80, 480, 480)), O::CutOff);
    add("cut by the right edge", portrait(QRect(400, 0, 480, 480)), O::CutOff);
    add("cut by the left edge, dim", lit(portrait(QRect(-180, 0, 480, 480)), 0.3), O::CutOff);
    // Two people.
    {
        QImage f = blank();
        QPainter p(&f);
        p.drawImage(QRect(0, 80, 320, 320), FacePhotograph());
        p.drawImage(QRect(320, 80, 320, 320), FacePhotograph());
        p.end();
        add("two, side by side", f, O::Several);
        add("two, side by side, stored", stored(f), O::Several);
    }
    {
        QImage f = blank();
        QPainter p(&f);
        p.drawImage(QRect(0, 40, 400, 400), FacePhotograph());
        p.drawImage(QRect(400, 160, 240, 240), FacePhotograph());
        p.end();
        add("two, near and far", f, O::Several);
    }
    // Too small for the evidence.
    add("200 px in a corner", portrait(QRect(420, 260, 200, 200)), O::TooSmall);
    add("160 px", portrait(QRect(40, 40, 160, 160)), O::TooSmall);
    add("130 px", portrait(QRect(300, 200, 130, 130)), O::TooSmall);
    // No face.
    for (const char* file : {"coffee.png", "chelsea.png", "rocket.jpg", "horse.png", "motorcycle_left.png",
                             "coins.png", "moon.png", "brick.png", "grass.png", "gravel.png", "text.png"})
        add(file, scene(file), O::None);
    add("empty desk", blank(QColor(180, 170, 150)), O::None);
    add("covered lens", lit(blank(QColor(8, 8, 8)), 1.0, 3), O::None);
    add("a suit without a head", FaceFrame(FaceFrameKind::None), O::None);
    add("a suit without a head, stored", stored(FaceFrame(FaceFrameKind::None)), O::None);
    return s;
}
