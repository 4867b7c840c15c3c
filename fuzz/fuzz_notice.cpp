// A server's notice on the board's channel: any payload.
#include "FuzzSupport.h"
#include "data/ChangeNotifier.h"
#include "data/Schema.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString payload = QString::fromUtf8(Bytes(data, size));
    const DataChange c = database::ChangeOfNotice(payload);
    Require(c.elsewhere, "told as another desk's");
    // A class only with a table the program knows, and a table only of the schema's.
    Require(c.table.isEmpty() || schema::table(c.table) != nullptr, "a known table");
    Require(c.classKey.isEmpty() || !c.table.isEmpty(), "a class only with its table");
    return 0;
}
