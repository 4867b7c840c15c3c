#pragma once
// The face check of a check-in photograph, as a record keeps it (PSIO.FaceCheck): "1" one face,
// "0" none, "2" several, "S" too small, "C" cut off; empty when not checked. The record is always
// stored; the check only tells the desk to take the photograph again.
#include <QSqlDatabase>
#include <QString>

// The desk's amber line for a check that did not find one whole face; empty for "1" and "".
QString FaceCheckNotice(const QString& code);
// Keeps the check with the record the station made. On a server through its function (a
// station's login changes no record itself). Returns the error text, empty when kept.
QString KeepFaceCheck(const QSqlDatabase& db, int rid, const QString& station, const QString& code);
