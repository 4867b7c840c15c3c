// A record file's lines and its summary: the CSV line splitter and the evidence check's
// recomputation of the record summary.
#include "FuzzSupport.h"
#include "service/Evidence.h"
#include "service/RecordMerge.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = Text(data, size);
    const QStringList values = SplitCsvLine(text);
    // Splitting never makes text: the values are no longer than the line.
    qsizetype total = 0;
    for (const QString& v : values)
        total += v.size();
    Require(total <= text.size(), "values within the line");
    const QStringList summary = RecordSummaryOf(Bytes(data, size));
    Require(summary.isEmpty() || summary.size() >= 3, "summary shape");
    return 0;
}
