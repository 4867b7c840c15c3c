#pragma once
// Faces in a check-in photograph (OpenCV's cascade detector with the frontal-face cascade "alt" that
// Debian's opencv-data ships; nothing is downloaded). Safe to call from any thread: each thread
// loads its own detector once.
#include <QImage>
#include <QString>

enum class FaceOutcome {
    One,      // one face, large enough and whole
    None,     // no face
    Several,  // more than one face
    TooSmall, // one face, smaller than a tenth of the picture's width
    CutOff,   // one face touching the picture's edge
    Unchecked // no picture, or no detector (the cascade file is missing)
};

struct FaceFinding {
    FaceOutcome outcome = FaceOutcome::Unchecked;
    int faces = 0;
    QString error; // Unchecked: why
};
FaceFinding FindFaces(const QImage& image);

// The cascade file the detector loads.
QString FaceCascadeFile();

// The code a record keeps for the outcome ("1", "0", "2", "S", "C"); empty when unchecked.
QString FaceCode(FaceOutcome outcome);
