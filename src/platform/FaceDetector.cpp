#include "FaceDetector.h"

#include <QFileInfo>
#include <cstring>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

namespace
{
// The picture's luminance, at most 640 pixels wide (the detector's time grows with the area).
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
        // The detector's own workers would run beside the desk: one thread, the caller's.
        cv::setNumThreads(1);
        const QString file = FaceCascadeFile();
        if (!QFileInfo::exists(file) || !cascade.load(file.toStdString())) cascade = cv::CascadeClassifier();
    }
    if (cascade.empty()) {
        *error = QStringLiteral("找不到人臉偵測檔：") + FaceCascadeFile();
        return nullptr;
    }
    return &cascade;
}

// A dim hall's or a backlit face's contrast brought up, tile by tile.
cv::Mat lightCorrected(const cv::Mat& grey)
{
    thread_local cv::Ptr<cv::CLAHE> clahe = cv::createCLAHE(2.0, cv::Size(8, 8));
    cv::Mat out;
    clahe->apply(grey, out);
    return out;
}

// The faces found in the picture turned by `degrees` about its centre, as boxes of the unturned
// picture (the turned box's bounds).
std::vector<cv::Rect> facesTurned(cv::CascadeClassifier& cascade, const cv::Mat& picture, double degrees,
                                  int smallest, int neighbours)
{
    std::vector<cv::Rect> faces;
    if (degrees == 0) {
        cascade.detectMultiScale(picture, faces, 1.1, neighbours, 0, cv::Size(smallest, smallest));
        return faces;
    }
    const cv::Point2f centre(static_cast<float>(picture.cols) / 2, static_cast<float>(picture.rows) / 2);
    const cv::Mat turn = cv::getRotationMatrix2D(centre, degrees, 1.0);
    cv::Mat turned;
    cv::warpAffine(picture, turned, turn, picture.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    std::vector<cv::Rect> found;
    cascade.detectMultiScale(turned, found, 1.1, neighbours, 0, cv::Size(smallest, smallest));
    cv::Mat back;
    cv::invertAffineTransform(turn, back);
    for (const cv::Rect& r : found) {
        std::vector<cv::Point2f> corners{{float(r.x), float(r.y)},
                                         {float(r.x + r.width), float(r.y)},
                                         {float(r.x), float(r.y + r.height)},
                                         {float(r.x + r.width), float(r.y + r.height)}};
        cv::transform(corners, corners, back);
        faces.push_back(cv::boundingRect(corners));
    }
    return faces;
}

// Boxes that overlap are one face (the detector finds one face at several places and sizes).
std::vector<cv::Rect> apart(const std::vector<cv::Rect>& faces)
{
    std::vector<cv::Rect> out;
    for (const cv::Rect& f : faces) {
        bool merged = false;
        for (cv::Rect& o : out)
            if ((f & o).area() > 0) {
                o = o | f;
                merged = true;
                break;
            }
        if (!merged) out.push_back(f);
    }
    return out;
}

// A box whose centre lies in the margin is the margin's own pattern (the frame's edge drawn out),
// not a face of the frame.
std::vector<cv::Rect> inside(const std::vector<cv::Rect>& faces, const cv::Rect& frame)
{
    std::vector<cv::Rect> out;
    for (const cv::Rect& f : faces)
        if (frame.contains(cv::Point(f.x + f.width / 2, f.y + f.height / 2))) out.push_back(f);
    return out;
}

FaceOutcome outcomeOf(const std::vector<cv::Rect>& faces, const cv::Rect& frame)
{
    if (faces.empty()) return FaceOutcome::None;
    if (faces.size() > 1) return FaceOutcome::Several;
    const cv::Rect& f = faces.front();
    if (f.width * 10 < frame.width) return FaceOutcome::TooSmall;
    // A face the detector found reaching past the frame (into the margin) is cut by its edge.
    const int tolerance = std::max(2, f.width / 20);
    if (f.x < frame.x - tolerance || f.y < frame.y - tolerance ||
        f.x + f.width > frame.x + frame.width + tolerance ||
        f.y + f.height > frame.y + frame.height + tolerance)
        return FaceOutcome::CutOff;
    return FaceOutcome::One;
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
    const cv::Mat grey = lightCorrected(greyOf(image));
    // A margin around the frame lets the detector find a face the edge cuts, reaching into it.
    const int margin = grey.cols / 5;
    cv::Mat padded;
    cv::copyMakeBorder(grey, padded, margin, margin, margin, margin, cv::BORDER_REPLICATE);
    const cv::Rect frame(margin, margin, grey.cols, grey.rows);
    // Faces down to 2.5 % of the picture's width are found, so that a small one is told as small;
    // a tilted head is looked for turned in steps up to 45 degrees, the upright look first. Each look
    // asks for agreeing detections (6 upright, 14 turned): with fewer, a suit's badge, textures and
    // a suit without a head, turned, pass for a face.
    const int smallest = std::max(12, grey.cols / 40);
    std::vector<cv::Rect> faces;
    for (const double degrees : {0.0, 15.0, -15.0, 30.0, -30.0, 45.0, -45.0}) {
        // A turned look seeks only faces large enough to pass (a smaller one is no evidence either).
        faces = inside(apart(facesTurned(*cascade, padded, degrees, degrees == 0 ? smallest : grey.cols / 10,
                                         degrees == 0 ? 6 : 14)),
                       frame);
        if (!faces.empty()) break;
    }
    out.faces = static_cast<int>(faces.size());
    out.outcome = outcomeOf(faces, frame);
    return out;
}

extern "C" Q_DECL_EXPORT int presvo_find_faces(const QImage* image, int* faces, char* error, int errorSize)
{
    const FaceFinding f = FindFaces(image ? *image : QImage());
    if (faces) *faces = f.faces;
    if (error && errorSize > 0) {
        const QByteArray text = f.error.toUtf8().left(errorSize - 1);
        std::memcpy(error, text.constData(), static_cast<size_t>(text.size()));
        error[text.size()] = '\0';
    }
    return static_cast<int>(f.outcome);
}
