// What the desk reads back of the server and of its own audit rows, cut at form feeds: the
// catch-up's kinds, the check-in's pick list, and an audit row's old and new values (JSON). Any
// bytes: kinds are one per record of the batch or none, a pick is a name and an identity, and
// the audit words are made without a fault.
#include "FuzzSupport.h"
#include "records/RecordChanges.h"
#include "records/RecordCorrections.h"
#include "station/CheckIn.h"
#include "station/Journal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QList<QByteArray> parts = Bytes(data, size).split('\f');
    const auto part = [&parts](int i) { return parts.value(i); };
    const qsizetype records = part(0).count(',') + 1;
    const QStringList kinds = journal::CatchUpKinds(part(0), records);
    Require(kinds.isEmpty() || kinds.size() == records, "a kind for every record of the batch, or none");
    for (const auto& pick : PickListOf(part(1)))
        (void)pick.first.size();
    RecordAudit a;
    a.operation = QString::fromUtf8(part(2).left(12));
    a.oldValues = QString::fromUtf8(part(3));
    a.newValues = QString::fromUtf8(part(4));
    for (const QString& column : {QStringLiteral("IOTIME"), QStringLiteral("IDNO"), QStringLiteral("Review")}) {
        OldValue(a, column);
        NewValue(a, column);
    }
    AuditLines({a, a});
    return 0;
}
