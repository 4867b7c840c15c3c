#pragma once
// Building an update package, reading it and installing it: the package's signed manifest checked before
// anything is unpacked, every unpacked file checked against it, the new install copier put in
// place, and the install copier's own work.
#include "admin/UpdateManifest.h"

#include <QString>
#include <QStringList>
#include <functional>

// Unpacking an update package: 0 when every file was extracted and matches the manifest; 526 when
// the archive is damaged, holds folders or cannot be written out; 527 when entries could not be
// decrypted (no password or another one); kPackageRefused when the package is not the publisher's
// or not for this installation (no signed manifest, another version, files it does not list or
// that differ from it); any other code is libzip's reason for not opening the archive.
//
// The order: the entries' names and count, then the manifest and its signature (read into memory
// with a cap), the version rules, and each entry's size, all before the unpack folder is touched.
// Only the files of the manifest are written, under its names, each stopped at its size; then the
// digests are compared. The unpack folder is emptied first, and removed again on a failure, so it
// never holds part of a package. The manifest and its signature are written beside the files for
// the install copier, which checks them again.
constexpr int kPackageRefused = -2;
struct UnpackResult {
    int code = 0;
    QString message; // the updater's text for the code, with the reason on a second line
    UpdateManifest manifest;
};
UnpackResult UnpackUpdatePackage(const QString& package, const QString& unpackFolder, const QString& password,
                                 const PackageCheck& check);

// The unpack folder checked again: its manifest the publisher's and within the version rules, every
// file in it listed with the same size and digest, the main program carrying the manifest's version.
// Files of the manifest that are missing are allowed (the install copier is put in place first).
// Empty when it passes, else the text for the user.
QString CheckUnpackedPackage(const QString& folder, const PackageCheck& check, UpdateManifest* manifest);

// The installation steps up to the start of the install copier: the package unpacked into the
// unpack folder and deleted, the checks, and the new install copier put in place of the program
// folder's "Hastrel". Empty when the copier may be started, else the text for the user; on a
// failure the program folder is as it was and the unpack folder is gone.
QString PrepareInstallation(const QString& package, const QString& unpackFolder, const QString& programFolder,
                            const QString& password, const PackageCheck& check);

// The install copier's work: every file of the unpack folder put in place of its installed file
// in the program folder (whole files or none), then the unpack folder removed. `message` is the one
// text to show (a missing unpack folder, a refused package, or the file that could not be
// installed); `startProgram` says whether the main program is to be started afterwards.
struct CopierOutcome {
    QString message;
    bool startProgram = false;
    QStringList installed; // the names put in place
};
// Before anything is installed the unpack folder is checked with the publisher's key (Base64 or
// hexadecimal text) against the installed main program's version; a folder that fails is removed
// and nothing is installed. A package of the installed version (an installation completed after an
// interruption) is removed without a message. The manifest is checked, never installed.
// `betweenCheckAndCopy` runs after the check (tests use it to change the folder then).
CopierOutcome RunInstallCopier(const QString& programFolder, const QString& unpackFolder,
                               const QString& publisherKey,
                               const std::function<void()>& betweenCheckAndCopy = {});
// Why the unpack folder may not be used: a link, or not a folder of this user's. Empty when it may.
QString UnpackFolderRefusal(const QString& folder);

// The install copier program as a whole, for its program folder: it waits up to `waitMs` for the
// station to end and installs nothing while one still runs (the message says so, nothing is
// started); then, holding the install lock, it completes or rolls back an interrupted installation
// and runs RunInstallCopier on the unpack folder beside the working database.
CopierOutcome RunCopierProgram(const QString& programFolder, int waitMs);

// The package build of the system manager: the install copier, the template database and the main
// program copied into the build folder and each signed with the publisher's secret key; the
// package made of them (every entry encrypted with the password when one is given); the main
// program removed from the build folder again; the version file written.
struct PackageBuild {
    QString programFolder; // with a trailing separator
    QString baseName = QStringLiteral("Presvo");
    QString buildFolder;
    QString packagePath;
    QString versionFile;
    QString version;
    QString secretKeyFile; // PublisherSecretKeyFile; the build is refused without it
    QString password;      // empty: no encryption
};
// A build whose build folder is folder/update, with the package and the version file of base name
// B written into the folder itself.
PackageBuild PackageBuildInto(const QString& folder, const QString& baseName);
struct BuildResult {
    QString refusal; // nothing was built: the text for the user
    int code = 0;    // the archive could not be written: libzip's error code (the package is deleted)
    bool ok() const { return refusal.isEmpty() && code == 0; }
};
BuildResult BuildUpdatePackage(const PackageBuild& build);
