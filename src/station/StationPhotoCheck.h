#pragma once
// The face check of the desk's photographs, a part of the station window: after the record, its
// banner and its sound, off the input path (a thread of its own, at a low priority, with a
// connection of its own that keeps what it finds with the record); a photograph without one
// whole face is told in amber under the name, with "重拍" to take it again. The check reads the
// camera's frame itself, before the compression of the stored photograph.
#include "CheckIn.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <functional>

class QLabel;
class QPushButton;
class ResultBanner;

class PhotoCheckPart : public QObject
{
    Q_OBJECT
public:
    // The note and "重拍" sit over the banner's foot; `cameraReady` says whether a photograph can
    // be taken again.
    PhotoCheckPart(ResultBanner* banner, std::function<bool()> cameraReady, QObject* parent);
    // The check's connection closed on its own thread, while the program still runs.
    ~PhotoCheckPart() override;

    // The record now in the banner and its photograph; checked (on `frame`, or the file when it is
    // null) when `enabled`.
    void check(int rid, const QString& path, const QImage& frame, bool enabled, const QString& station);
    // "重拍": the photograph in hand written again from `jpeg` and checked again on `frame`. The
    // desk's message, empty when it was taken again.
    QString retake(const QByteArray& jpeg, const QImage& frame, bool enabled, const QString& station);
    QString pathInHand() const { return inHand_.path; }
    void hideNote();
    int running() const { return running_; }

signals:
    // A photograph's face check is done and kept with its record ("1" one whole face).
    void done(int rid, const QString& code);
    void retakeAsked();

private:
    void checked(int rid, const QString& path, const QString& code);
    void showNote(const QString& text, bool retake);

    ResultBanner* banner_;
    std::function<bool()> cameraReady_;
    QLabel* note_;
    QPushButton* retakeButton_;
    struct InHand {
        int rid = 0;
        QString path;
    } inHand_; // the record in the banner and its photograph
    int running_ = 0;
};
