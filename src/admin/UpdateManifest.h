#pragma once
#include "common/Signing.h"
// The publisher's manifest of an update package: the version the package brings, then each file's
// name, size and SHA-256, signed as a whole with the publisher's key. Nothing of a package is
// unpacked before its manifest is shown to be the publisher's, nothing is installed that the
// manifest does not name, and every file installed has the size and digest the manifest gives.
//
// The text, UTF-8 with line feeds:
//   Presvo update manifest 1
//   version 1.0.10.0
//   Hastrel 123456 <SHA-256 in 64 lower-case hexadecimal digits>
//   ...
// The signature (Base64, Ed25519 over the manifest's bytes) is the entry of the same name with
// ".sig" appended, as the per-file signatures of earlier packages were made.
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

QString ManifestEntryName();
QString SignatureNameOf(const QString& name);

// What a package may hold and how much, checked before anything is unpacked.
constexpr int kMaxPackageEntries = 32;
constexpr qint64 kMaxManifestBytes = 64 * 1024;
constexpr qint64 kMaxPackageFileBytes = qint64(1) << 30;

struct ManifestFile {
    QString name;
    qint64 size = 0;
    QByteArray sha256; // 32 bytes
};
struct UpdateManifest {
    QString version;
    QList<ManifestFile> files;
    const ManifestFile* find(const QString& name) const;
};

QByteArray ManifestText(const UpdateManifest& manifest);
// The manifest of the text, or nothing with the reason: a first line other than the heading, a
// version that is not four numbers, a file line without name, size and digest, a name given
// twice, a size over the cap.
std::optional<UpdateManifest> ParseManifest(const QByteArray& text, QString* reason);

// The names an update installs (after InstalledName): the main program of the base name,
// "Presvo", the install copier "Hastrel", the template "SampleQuendra.mdb" and the face check's module.
bool IsKnownPackageFile(const QString& installedName, const QString& baseName);
// The face check's module beside the program, which a package may carry.
inline QString FaceModuleName()
{
    return QStringLiteral("libpresvo_faces.so");
}

// The SHA-256 of a file's bytes; empty when it cannot be read.
QByteArray FileSha256(const QString& path);

// What a package's manifest is checked against before installation.
struct PackageCheck {
    QString publisherKey;     // Base64 or hexadecimal text of the publisher's public key
    QString installedVersion; // empty when the installed program's version cannot be read
    QString publishedVersion; // the update service's version file; empty where none was read
    QString baseName = QStringLiteral("Presvo");
};
// The version rules: the package's version newer than the installed one (no rollback) and equal
// to the published one. Empty when they hold, else the text for the user.
QString CheckManifestVersion(const UpdateManifest& manifest, const PackageCheck& check);
// The manifest's bytes and signature checked and read: the publisher's signature, then the names
// (only files the program installs) and the version rules. Empty when all hold (the manifest then
// filled in), else the text for the user.
QString ReadSignedManifest(const QByteArray& text, const QByteArray& signature, const PackageCheck& check,
                           UpdateManifest* manifest);
