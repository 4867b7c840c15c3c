// An evidence package's audit trail: each line read as a row and the chain checked link by link.
#include "FuzzSupport.h"
#include "records/AuditChain.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = Bytes(data, size);
    const AuditChainCheck c = CheckAuditTrail(bytes);
    // Every row counted is a line of the file; a chain that holds names no broken row.
    Require(c.rows <= bytes.count('\n') + 1, "rows within the lines");
    Require(!c.ok || c.brokenAt == 0, "a chain that holds is not broken");
    return 0;
}
