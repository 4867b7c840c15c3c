#pragma once
// Update packages in tests: a publisher's key pair, signatures beside files, ZIP archives written
// as a package would be (or altered), the main program's version marker, and a folder's bytes for
// byte-for-byte comparisons.
#include "admin/UpdateManifest.h"
#include "admin/UpdatePackage.h"
#include "admin/UpdateRules.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <sodium.h>
#include <zip.h>

struct Publisher {
    QByteArray publicKey, secretKey;
    Publisher()
    {
        if (sodium_init() < 0) return;
        unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
        crypto_sign_keypair(pk, sk);
        publicKey = QByteArray(reinterpret_cast<const char*>(pk), sizeof pk);
        secretKey = QByteArray(reinterpret_cast<const char*>(sk), sizeof sk);
    }
    QString publicText() const { return QString::fromLatin1(publicKey.toBase64()); }
    // The secret key file of the system manager's machine (Base64 text).
    void writeSecretKeyFile(const QString& path) const
    {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) f.write(secretKey.toBase64() + "\n");
    }
    // NAME.sig beside the file.
    void sign(const QString& file) const
    {
        QFile f(file + QStringLiteral(".sig"));
        if (f.open(QIODevice::WriteOnly)) f.write(SignFile(file, secretKey).toLatin1());
    }
    // The files with the manifest of the version that lists them all, and its signature.
    QMap<QString, QByteArray> withManifest(QMap<QString, QByteArray> files, const QString& version) const
    {
        UpdateManifest m;
        m.version = version;
        for (auto it = files.begin(); it != files.end(); ++it)
            m.files.push_back({it.key(), it.value().size(),
                               QCryptographicHash::hash(it.value(), QCryptographicHash::Sha256)});
        const QByteArray text = ManifestText(m);
        files.insert(ManifestEntryName(), text);
        files.insert(SignatureNameOf(ManifestEntryName()), SignBytes(text, secretKey).toLatin1());
        return files;
    }
};

inline void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

// Each file of the map written into the folder.
inline void WriteFiles(const QString& folder, const QMap<QString, QByteArray>& files)
{
    for (auto it = files.begin(); it != files.end(); ++it)
        WriteBytes(QDir(folder).filePath(it.key()), it.value());
}

inline QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

// Bytes that carry the main program's version marker, as a built program does.
inline QByteArray ProgramWithVersion(const QByteArray& version)
{
    return QByteArray(300, 'x') +
           "\x7f"
           "PRESVO_VERSION:" +
           version + QByteArray(1, '\0') + QByteArray(300, 'y');
}

// A program the install steps can start: a shell script that leaves a file behind when it runs.
inline QByteArray ScriptLeaving(const QString& markerFile)
{
    return "#!/bin/sh\necho started > '" + QFile::encodeName(markerFile) + "'\n";
}

// Every file below the folder with the SHA-256 of its bytes (names relative to it).
inline QMap<QString, QByteArray> FolderDigest(const QString& folder)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out.insert(QDir(folder).relativeFilePath(path),
                   QCryptographicHash::hash(ReadBytes(path), QCryptographicHash::Sha256));
    }
    return out;
}

// A ZIP archive of the named contents at its root, each encrypted when a password is given.
inline bool WriteZip(const QString& zipPath, const QMap<QString, QByteArray>& entries,
                     const QString& password = QString())
{
    QFile::remove(zipPath);
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za) return false;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        const QByteArray& bytes = it.value();
        zip_source_t* src = zip_source_buffer(za, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        const zip_int64_t idx = zip_file_add(za, it.key().toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
        if (idx < 0) {
            zip_source_free(src);
            zip_discard(za);
            return false;
        }
        if (!password.isEmpty())
            zip_file_set_encryption(za, zip_uint64_t(idx), ZIP_EM_AES_256, password.toUtf8().constData());
    }
    return zip_close(za) == 0;
}

// The encryption method of every entry (ZIP_EM_NONE, ZIP_EM_AES_256, ...).
inline QList<int> ZipEncryption(const QString& zipPath)
{
    QList<int> out;
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, &err);
    if (!za) return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t st;
        if (zip_stat_index(za, zip_uint64_t(i), 0, &st) == 0) out << int(st.encryption_method);
    }
    zip_discard(za);
    return out;
}

// Sets an environment variable for the holder's lifetime (unset: removed while held).
struct ScopedEnv {
    QByteArray name, old;
    bool had;
    ScopedEnv(const char* n, const QByteArray& value)
        : name(n), old(qgetenv(n)), had(qEnvironmentVariableIsSet(n))
    {
        value.isNull() ? qunsetenv(n) : qputenv(n, value);
    }
    ~ScopedEnv() { had ? qputenv(name.constData(), old) : qunsetenv(name.constData()); }
};

// A runtime folder of the test's own (owner only), where the station's local server is looked for:
// never the user's, so no running station of the user is ever asked to close.
inline QByteArray MakeRuntimeFolder(const QString& path)
{
    QDir().mkpath(path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return QFile::encodeName(path);
}

// A package of the publisher as the system manager's build makes it, from the bytes of the main
// program, the install copier and the template database: the package and the version file.
struct BuiltPackage {
    QByteArray package, versionFile;
};
inline BuiltPackage BuildSignedPackage(const Publisher& signer, const QByteArray& program,
                                       const QByteArray& copier, const QString& version,
                                       const QString& password,
                                       const QByteArray& templateDatabase = "the template")
{
    QTemporaryDir machine;
    const QString p = machine.filePath(QStringLiteral("program/"));
    WriteBytes(p + QStringLiteral("Presvo"), program);
    WriteBytes(p + QStringLiteral("Hastrel"), copier);
    WriteBytes(p + QStringLiteral("SampleQuendra.mdb"), templateDatabase);
    signer.writeSecretKeyFile(machine.filePath(QStringLiteral("key")));
    PackageBuild b = PackageBuildInto(machine.path(), QStringLiteral("Presvo"));
    b.programFolder = p;
    b.version = version;
    b.secretKeyFile = machine.filePath(QStringLiteral("key"));
    b.password = password;
    if (!BuildUpdatePackage(b).ok()) return {};
    return {ReadBytes(b.packagePath), ReadBytes(b.versionFile)};
}
