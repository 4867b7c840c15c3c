// The parts of an evidence package read as text: the manifest, the audit trail, the list of the
// changes since the last send and the record file with its line hashes. The input is cut into
// four parts at form feeds; the checks read any bytes, and a record file checked against its own
// hashes differs nowhere.
#include "FuzzSupport.h"
#include "service/EvidenceRecords.h"
#include "service/EvidenceTrail.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QList<QByteArray> parts = Bytes(data, size).split('\f');
    const auto part = [&parts](int i) { return parts.value(i); };
    QStringList lines;
    CheckEvidenceTrail(QString::fromUtf8(part(0)), PackageTrail{true, parts.size() > 2, part(1), part(2)}, lines);
    const QByteArray records = part(3);
    Require(RecordsThatDiffer(QStringLiteral("N.csv"), records, RecordHashesOf(records)).isEmpty(),
            "a record file agrees with its own hashes");
    RecordsThatDiffer(QStringLiteral("N.csv"), records, part(1));
    return 0;
}
