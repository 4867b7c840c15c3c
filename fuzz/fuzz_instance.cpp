// The instance socket's messages from another local process: only the exact words close the
// station or ask its version; any other bytes change nothing.
#include "FuzzSupport.h"
#include "common/InstanceGuard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray m = Bytes(data, size);
    const InstanceMessage said = ReadInstanceMessage(m);
    if (said == InstanceMessage::Close) Require(m.trimmed() == "close", "only \"close\" closes");
    if (said == InstanceMessage::Version) Require(m.trimmed() == "version", "only \"version\" asks the version");
    return 0;
}
