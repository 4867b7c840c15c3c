// The network time answer: any datagram, with the request's transmit time in its first 8 bytes.
#include "FuzzSupport.h"
#include "station/TimeCheck.h"

#include <QtEndian>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 8) return 0;
    const quint64 origin = qFromBigEndian<quint64>(data);
    const std::optional<QDateTime> t = ParseSntpReply(Bytes(data + 8, size - 8), origin);
    // Only an answer that echoes the request counts, and never one before 2020.
    if (t) {
        Require(size >= 8 + 48 && qFromBigEndian<quint64>(data + 8 + 24) == origin, "echo checked");
        Require(t->date().year() >= 2020, "time after 2020");
    }
    return 0;
}
