#pragma once
// Reading a ZIP archive back in tests: its entry names and the bytes of one entry (libzip).
#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <zip.h>

// The entry names of an archive, sorted; "(unreadable)" when it cannot be opened.
inline QStringList ZipEntries(const QString& zipFile)
{
    QStringList out;
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(zipFile).constData(), ZIP_RDONLY, &err);
    if (!za) return {QStringLiteral("(unreadable)")};
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i)
        out << QString::fromUtf8(zip_get_name(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS));
    zip_discard(za);
    out.sort();
    return out;
}

// The bytes of one entry; empty when there is none.
inline QByteArray ZipEntry(const QString& zipFile, const QString& name)
{
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(zipFile).constData(), ZIP_RDONLY, &err);
    if (!za) return {};
    QByteArray out;
    if (zip_file_t* f = zip_fopen(za, name.toUtf8().constData(), 0)) {
        char block[4096];
        for (zip_int64_t n; (n = zip_fread(f, block, sizeof block)) > 0;)
            out.append(block, static_cast<int>(n));
        zip_fclose(f);
    }
    zip_discard(za);
    return out;
}
