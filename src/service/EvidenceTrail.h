#pragma once
// What the evidence package carries of a class's history: its audit trail (a chain the package
// proves by itself), the counts of the photographs' reviews, and, for a class sent before, what
// changed since that send. Written before the manifest, checked by the package's verification.
#include "Evidence.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// What changed since the class's last send: N followed by this. Only a class sent before has one.
inline const QString kCorrectionsSuffix = QStringLiteral("_Corrections.txt");

// Writes N_AuditTrail.txt and, for a class sent before, N_Corrections.txt (a stale one removed
// for a class never sent). `manifestLines` are the manifest's lines of what was written: the
// chain's head of the trail file, the photographs' counts and, for a class sent before, "changes
// since the last send (YYYY/MM/DD HH:MM:SS): n". Throws DbError.
struct WrittenTrail {
    QString error; // the text for the user, empty on success
    QStringList manifestLines;
};
WrittenTrail WriteEvidenceTrail(const EvidencePaths& paths);

// The package's trail against its manifest: the chain link by link and its head, the review
// counts the trail's marks give, and the number of changes its corrections file lists. One line
// per difference is added to `lines`.
struct PackageTrail {
    bool hasTrail = false, hasCorrections = false;
    QByteArray trail, corrections;
};
void CheckEvidenceTrail(const QString& manifest, const PackageTrail& package, QStringList& lines);
