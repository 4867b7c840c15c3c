#include "PhotoImage.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QtEndian>

namespace
{
const QByteArray kPngSignature("\x89PNG\r\n\x1a\n", 8);

// Every chunk of a PNG lies within the file and the image ends properly. A chunk that claims more
// bytes than the file holds keeps the decoder busy for seconds (found by fuzzing): such a file is
// no photograph.
bool pngChunksWithinFile(const QByteArray& bytes)
{
    qsizetype at = kPngSignature.size();
    while (at + 12 <= bytes.size()) {
        const quint32 length = qFromBigEndian<quint32>(bytes.constData() + at);
        if (length > quint32(bytes.size() - at - 12)) return false;
        if (bytes.mid(at + 4, 4) == "IEND") return true;
        at += 12 + qsizetype(length);
    }
    return false;
}
} // namespace

QImage ReadPhoto(QIODevice* device, const QSize& box)
{
    // Never more than the cap, and no buffer of the cap's size for a file that is smaller.
    const qint64 available = device->isSequential() ? kMaxPhotoBytes + 1 : device->size() - device->pos();
    QByteArray bytes = device->read(qMin(available, kMaxPhotoBytes + 1));
    if (bytes.size() > kMaxPhotoBytes || box.isEmpty()) return {};
    const bool png = bytes.startsWith(kPngSignature);
    if (png ? !pngChunksWithinFile(bytes) : !bytes.startsWith("\xff\xd8")) return {};
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, png ? "png" : "jpeg");
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() > kMaxPhotoPixels) return {};
    if (size.width() > box.width() || size.height() > box.height())
        reader.setScaledSize(size.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image = reader.read();
    if (image.hasAlphaChannel()) image = image.convertToFormat(QImage::Format_RGB32);
    return image;
}

QImage LoadPhoto(const QString& file, const QSize& box)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return ReadPhoto(&f, box);
}
