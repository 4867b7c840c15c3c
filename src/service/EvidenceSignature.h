#pragma once
// The venue's signature of an evidence package (Ed25519, `Presvo --new-venue-key`): the public key
// travels in the package as N_VenueKey.pub, which the manifest lists like any other file, so the
// manifest names its signer; N_Manifest.sig beside the manifest is the signature of its bytes.
// A recipient compares the key the check names with the one the venue publishes.
#include "Evidence.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

inline const QString kVenueKeySuffix = QStringLiteral("_VenueKey.pub");
inline const QString kManifestSignatureSuffix = QStringLiteral("_Manifest.sig");

// Before the manifest is written: the public key file of the venue's key, or, with no key set, no
// key file and no signature left from an earlier package. Returns the text for the user.
QString PrepareEvidenceSigner(const EvidencePaths& paths, const QString& secretKeyFile);
// After the manifest is written: its signature (nothing without a key). Returns the text for the user.
QString SignEvidenceManifest(const EvidencePaths& paths, const QString& secretKeyFile);
// The signature file of the package's manifest.
QString ManifestSignatureFile(const EvidencePaths& paths);

// A public key as the check names it: its Base64 text and the first 16 hex digits of its SHA-256.
QString KeyFingerprint(const QByteArray& publicKey);
// The package's signature against its manifest's bytes and the key file it carries (either empty
// when the package has none). `signer` receives the key's text when the signature holds.
struct SignatureCheck {
    bool ok = true; // false: a signature that does not hold
    bool signedBy = false;
    QByteArray key; // the key that signed it, when it holds
    QString line;   // what the check says of it
};
SignatureCheck CheckEvidenceSignature(const QByteArray& manifest, const QByteArray& signature,
                                      const QByteArray& keyFile);

// The venues' public keys an auditor trusts (`--venue-key`): one key, or a file of them, one a
// line (Base64 or hex, as --new-venue-key prints it), each optionally followed by the venue's name;
// empty lines and lines beginning with "#" are comments. `error` names the first line that holds
// no key (the list is then empty).
QList<QByteArray> VenueKeysFromText(const QByteArray& text, QString* error);
