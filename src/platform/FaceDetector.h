#pragma once
// Faces in a check-in photograph (OpenCV's cascade detector with the frontal-face cascade "alt" that
// Debian's opencv-data ships; nothing is downloaded). Safe to call from any thread: each thread
// loads its own detector once. The detector is a module of its own (libpresvo_faces.so beside the
// program): the station loads it at its first check (platform/FaceModule), so OpenCV and what it
// brings stay out of the start.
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

// The module's entry, by which the station calls FindFaces: the outcome as its number, the faces
// counted, and when unchecked the reason in UTF-8 (cut to `errorSize` bytes with its end).
extern "C" int presvo_find_faces(const QImage* image, int* faces, char* error, int errorSize);
