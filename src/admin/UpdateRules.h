#pragma once
// What the update screen, the updater and the install copier share: the order of version texts,
// the publisher's signatures of the executables of a package, and the installation of files that
// never leaves a half-copied program behind.
#include <QList>
#include <QPair>
#include <QString>

// Twelve digits, three per part ("1.0.12.7" gives "001000012007"); the fourth part is trimmed of
// blanks and line breaks first. Empty for a text that is not four whole numbers of 0 to 999.
QString VersionOrderText(const QString& version);
// The remote version is newer than the installed one; never for a text that is not a version.
bool IsNewerVersion(const QString& remote, const QString& installed);

// Ed25519 detached signature of a file (the publisher's secret key, 64 bytes), as Base64 text;
// empty when the file cannot be read or the key is not a key.
QString SignFile(const QString& file, const QByteArray& secretKey);
// Whether the signature text is the publisher's (public key, 32 bytes) over the file's bytes.
bool VerifyFileSignature(const QString& file, const QString& signature, const QByteArray& publicKey);
// A new publisher's key pair: the secret key written as Base64 text into a new file readable by its
// owner only (an existing file is never replaced), the public key (Base64) for PublisherKey of the
// stations' deployment settings. Returns the text for the user when it failed, else empty.
QString WritePublisherKeyPair(const QString& secretKeyFile, QString* publicKey);
// A key given as Base64 or hexadecimal text; empty when it is neither.
QByteArray KeyFromText(const QString& text);

// Puts each file in place of its target: every file is first copied beside its target under a
// temporary name; only when all copies are complete do the installed files step aside and the new
// ones take their names. Any failure names its file and puts every installed file back as it was.
// Returns the text for the user, empty on success.
QString InstallFiles(const QList<QPair<QString, QString>>& sourceAndTarget);

// The name a package entry is installed under on this platform: "Presvo.exe" and "Hastrel.exe"
// (in any case) are the programs "Presvo" and "Hastrel"; other names stay.
QString InstalledName(const QString& entryName);

// The install copier's work: every file of the unpack folder put in place of its installed file
// in the program folder (whole files or none), then the unpack folder removed. `message` is the one
// text to show (a missing unpack folder, or the file that could not be installed); `startProgram`
// says whether the main program is to be started afterwards.
struct CopierOutcome {
    QString message;
    bool startProgram = false;
    QStringList installed; // the names put in place
};
// Before anything is installed the package check runs on the unpack folder with the publisher's
// key (Base64 or hexadecimal text); a folder that fails it is removed and nothing is installed.
// Signature files are checked, never installed.
CopierOutcome RunInstallCopier(const QString& programFolder, const QString& unpackFolder,
                               const QString& publisherKey);

// The names of base name B ("Presvo"): the package B "Update.zip" and the version file B "Ver.txt".
QString UpdatePackageName(const QString& baseName);
QString VersionFileName(const QString& baseName);
// The folder of the working database, where downloads and the unpack folder live: the setting
// DataBaseLocationPath of the settings file, the station's own default when the key is missing.
QString UpdateWorkFolder(const QString& settingsFile);

// The package check: every file in the folder carries its publisher's signature NAME.sig over its
// bytes (the programs, and every other file, which could otherwise change settings or keys). Empty when the
// folder passes, else the text for the user.
QString CheckPackageSignatures(const QString& folder, const QString& publisherKey);

// Unpacking an update package: 0 when every entry was extracted; 526 when the archive is damaged,
// holds folders or cannot be written out; 527 when entries could not be decrypted (no password or
// another one); any other code is libzip's reason for not opening the archive. The unpack folder is
// emptied first, and removed again on a failure, so it never holds part of a package.
struct UnpackResult {
    int code = 0;
    QString message; // the updater's text for the code, with the reason on a second line
};
UnpackResult UnpackUpdatePackage(const QString& package, const QString& unpackFolder,
                                 const QString& password);

// The installation steps up to the start of the install copier: the package unpacked into the
// unpack folder and deleted, the package check, and the new install copier put in place of the
// program folder's "Hastrel". Empty when the copier may be started, else the text for the user;
// on a failure the program folder is as it was and the unpack folder is gone.
QString PrepareInstallation(const QString& package, const QString& unpackFolder, const QString& programFolder,
                            const QString& password, const QString& publisherKey);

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
