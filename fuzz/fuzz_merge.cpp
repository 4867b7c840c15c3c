// A downloaded record file merged into a database in memory, with a photograph folder beside it.
// Whatever the file says, the other class's records keep their class, person, time, station and
// time-check flag, no record of another class is added, and photographs are written only into the
// class's own photo folder.
#include "FuzzDatabase.h"
#include "FuzzSupport.h"
#include "service/RecordMerge.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = Text(data, size);
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        qsizetype total = 0;
        for (const QString& v : SplitCsvLine(line))
            total += v.size();
        Require(total <= line.size(), "values within the line");
    }
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    const RecordDownload d = RecordDownloadOf(dir.path() + QStringLiteral("/img"), QStringLiteral("11300000001"));
    QDir().mkpath(d.downloadPic);
    QFile record(d.recordFile);
    if (!record.open(QIODevice::WriteOnly)) return 0;
    record.write(Bytes(data, size));
    record.close();
    // A photograph the file may name, and one with a name that climbs.
    QFile(d.downloadPic + QStringLiteral("/1130000000100A12341234511305200900001.jpg")).open(QIODevice::WriteOnly);
    ResetFuzzDatabase();
    const QString kept = QStringLiteral("INDEX_KEY, IDNO, IODATE, IOTIME, IOTYPE, DOOR, NTP");
    const QStringList other = OtherClassState(kept);
    const MergeOutcome o = MergeRecordFile(d.recordFile, QStringLiteral("1130000000100"), d.downloadPic, d.classPic);
    Require(OtherClassState(kept).size() == other.size() && OtherClassState(kept) == other,
            "another class's records keep their class, person, time, station and flag");
    Require(o.count >= 0 && o.otherClass >= 0, "counts");
    QDirIterator it(dir.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        Require(p.startsWith(d.extractDir) || p.startsWith(d.classPic) || d.classPic.startsWith(p) ||
                    d.extractDir.startsWith(p),
                "nothing written outside the download and the class's photo folder");
    }
    return 0;
}
