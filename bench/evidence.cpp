// Checking an evidence package of 10 000 records with its audit trail of 2 000 rows (signed), as
// a ratio to reading every entry of the package once in the same run.
#include "service/Evidence.h"
#include "BenchSupport.h"
#include "common/AppState.h"
#include "common/Clock.h"
#include "common/Files.h"
#include "common/Signing.h"
#include "common/Sql.h"
#include "data/DataModule.h"
#include "records/RecordChanges.h"
#include "reports/ReportRun.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <zip.h>

namespace
{
// Every entry of the package read once: the floor.
void readAll(const QString& zipFile)
{
    int err = 0;
    // zip_open returns null on failure; the loop condition and the final discard both test for
    // that.
    zip_t* za = zip_open(QFile::encodeName(zipFile).constData(), ZIP_RDONLY, &err);
    QByteArray block(1 << 16, Qt::Uninitialized);
    for (zip_int64_t i = 0; za && i < zip_get_num_entries(za, 0); ++i) {
        zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
        // Reading to the end makes libzip decompress the whole entry, 64 KiB at a time. The bytes
        // are dropped, and zero or a negative result ends the loop.
        while (f && zip_fread(f, block.data(), static_cast<zip_uint64_t>(block.size())) > 0) {
        }
        if (f) zip_fclose(f);
    }
    // Discard closes the archive without writing anything back, which suits a pure read.
    if (za) zip_discard(za);
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int iterations = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 20;
    QTemporaryDir dir;
    // The slash is needed because openBenchProgram and the paths below append names directly.
    const QString folder = dir.path() + QLatin1Char('/');
    SystemClock clock;
    if (const QString error = openBenchProgram(folder, &clock); !error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // The records share one lesson and 300 people. The time is the last six characters after zero
    // padding: x = 1 gives 080001 and x = 10000 gives 090000.
    InsertGeneratedRecords(
        Con1(), 10000,
        QStringLiteral("SELECT '11300000001X10109:00', 'P' || (x % 300), '1130105',"
                       " substr('000000' || (80000 + x), -6, 6), '' || (x % 2), 'KB', '01', 'N', 'Y'"));
    // The generated rows carry NTP 'Y', so writing 'N' is a real change to each of them. The loop
    // addresses records by RID from 1 to 2000.
    for (int rid = 1; rid <= 2000; ++rid)
        UpdateRecordAudited(rid, {{QStringLiteral("NTP"), QStringLiteral("N")}});
    QString publicKey;
    WriteSigningKeyPair(folder + QStringLiteral("venue.key"), &publicKey);
    QFile deployment(folder + QStringLiteral("deployment.ini"));
    // Append keeps whatever the file already holds. The key and this setting are in place before
    // the manifest is written.
    deployment.open(QIODevice::Append);
    deployment.write("[Deployment]\nVenueSecretKeyFile=" + (folder + QStringLiteral("venue.key")).toUtf8() +
                     "\n");
    deployment.close();
    const EvidencePaths paths = EvidencePathsOf(DataModule::imageFolder(), QStringLiteral("11300000001"));
    const reports::CsvTable records = reports::RecordsExport(QStringLiteral("11300000001"));
    ForceFolder(paths.workFolder);
    WriteCsvFile(paths.workFolder + QStringLiteral("/11300000001.csv"), records.header, records.rows,
                 QStringLiteral(","));
    // The CSV must already be in the work folder here. Packing is attempted only when the manifest
    // step returned no error.
    if (const QString e = WriteEvidenceManifest(paths); !e.isEmpty() || !PackEvidence(paths).isEmpty()) {
        std::fprintf(stderr, "no package: %s\n", qPrintable(e));
        return 1;
    }
    bool ok = false;
    const Timing floor = measure(iterations, [&](int) { readAll(paths.evidenceZip); });
    // ok keeps the verdict of the last repetition, which decides the printed line and the exit
    // code.
    const Timing check = measure(iterations, [&](int) { ok = VerifyEvidence(paths.evidenceZip).ok; });
    printRow(QStringLiteral("evidence"), QStringLiteral("check of 10 000 records, 2 000 audit rows"), check,
             floor);
    std::printf("evidence  the package checks %s\n", ok ? "OK" : "NOT OK");
    return ok ? 0 : 1;
}
