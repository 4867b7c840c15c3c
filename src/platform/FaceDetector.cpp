#include "FaceDetector.h"

#include <QFileInfo>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

namespace
{
// The picture in grey, at most 640 pixels wide (the detector's time grows with the area).
cv::Mat greyOf(const QImage& image)
{
    QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    if (grey.width() > 640) grey = grey.scaledToWidth(640, Qt::SmoothTransformation);
    cv::Mat m(grey.height(), grey.width(), CV_8UC1, const_cast<uchar*>(grey.constBits()),
              static_cast<size_t>(grey.bytesPerLine()));
    return m.clone(); // the QImage's bits are not kept
}

cv::CascadeClassifier* detector(QString* error)
{
    thread_local cv::CascadeClassifier cascade;
    thread_local bool tried = false;
    if (!tried) {
        tried = true;
        const QString file = FaceCascadeFile();
        if (!QFileInfo::exists(file) || !cascade.load(file.toStdString())) cascade = cv::CascadeClassifier();
    }
    if (cascade.empty()) {
        *error = QStringLiteral("找不到人臉偵測檔：") + FaceCascadeFile();
        return nullptr;
    }
    return &cascade;
}
} // namespace

QString FaceCascadeFile()
{
    return QStringLiteral("/usr/share/opencv4/haarcascades/haarcascade_frontalface_alt.xml");
}

FaceFinding FindFaces(const QImage& image)
{
    FaceFinding out;
    if (image.isNull()) {
        out.error = QStringLiteral("沒有相片");
        return out;
    }
    cv::CascadeClassifier* cascade = detector(&out.error);
    if (!cascade) return out;
    const cv::Mat grey = greyOf(image);
    // Faces down to 2.5 % of the picture's width are found, so that a small one is told as small.
    const int smallest = std::max(12, grey.cols / 40);
    std::vector<cv::Rect> faces;
    cascade->detectMultiScale(grey, faces, 1.1, 4, 0, cv::Size(smallest, smallest));
    out.faces = static_cast<int>(faces.size());
    if (faces.empty()) {
        out.outcome = FaceOutcome::None;
    } else if (faces.size() > 1) {
        out.outcome = FaceOutcome::Several;
    } else {
        const cv::Rect& f = faces.front();
        const int edge = 2;
        if (f.width * 10 < grey.cols)
            out.outcome = FaceOutcome::TooSmall;
        else if (f.x <= edge || f.y <= edge || f.x + f.width >= grey.cols - edge ||
                 f.y + f.height >= grey.rows - edge)
            out.outcome = FaceOutcome::CutOff;
        else
            out.outcome = FaceOutcome::One;
    }
    return out;
}

QString FaceCode(FaceOutcome outcome)
{
    switch (outcome) {
    case FaceOutcome::One:
        return QStringLiteral("1");
    case FaceOutcome::None:
        return QStringLiteral("0");
    case FaceOutcome::Several:
        return QStringLiteral("2");
    case FaceOutcome::TooSmall:
        return QStringLiteral("S");
    case FaceOutcome::CutOff:
        return QStringLiteral("C");
    case FaceOutcome::Unchecked:
        break;
    }
    return {};
}
