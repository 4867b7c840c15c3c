#include "PhotoImage.h"

#include <QFile>
#include <QImageReader>

QImage ReadPhoto(QIODevice* device, const QSize& box)
{
    QImageReader reader(device);
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format();
    if (format != "jpeg" && format != "png") return {};
    const QSize size = reader.size();
    if (!size.isValid() || box.isEmpty() || qint64(size.width()) * size.height() > kMaxPhotoPixels) return {};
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
