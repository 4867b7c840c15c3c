#pragma once
// Shared by the fuzz harnesses: the bytes as Qt texts, and the check that a property holds (a
// broken property aborts, as a crash does, so the fuzzer keeps the input).
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

inline QByteArray Bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

inline QString Text(const uint8_t* data, size_t size)
{
    return QString::fromUtf8(Bytes(data, size));
}

inline void Require(bool holds, const char* property)
{
    if (holds) return;
    std::fprintf(stderr, "property broken: %s\n", property);
    std::abort();
}
