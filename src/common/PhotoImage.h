#pragma once
// Photographs shown on the screens and printed on the sheets come from the station's camera, but
// also from other stations through downloads: they are read as outside bytes. Only a JPEG or a
// well-formed PNG image of at most kMaxPhotoBytes is decoded, only when its stated size is within
// kMaxPhotoPixels, and at most at the size of the box it is drawn in (a large photograph is
// decoded scaled down, never whole).
#include <QImage>

class QIODevice;

constexpr qint64 kMaxPhotoPixels = 40'000'000;
constexpr qint64 kMaxPhotoBytes = 20'000'000;

// The photograph fitted into the box, never larger; a null image when it cannot or may not be read.
QImage LoadPhoto(const QString& file, const QSize& box);
QImage ReadPhoto(QIODevice* device, const QSize& box);
