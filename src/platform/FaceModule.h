#pragma once
// The face check as the station calls it: through the detector's module, loaded at the first check
// on the caller's thread (the check's own, so the desk never waits for OpenCV to load). A program
// linked with the detector (the tests) uses it directly.
#include "FaceDetector.h"

// Unchecked, with the reason, when the module cannot be loaded.
FaceFinding CheckFaces(const QImage& image);

// The code a record keeps for the outcome ("1", "0", "2", "S", "C"); empty when unchecked.
QString FaceCode(FaceOutcome outcome);
