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
CopierOutcome RunInstallCopier(const QString& programFolder, const QString& unpackFolder);
