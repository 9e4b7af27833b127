#pragma once

#include <QByteArray>
#include <QtEndian>
#include <cstdint>

// The little-endian fields of the program's binary files (bitmaps, project
// files, the desktop file), read and written in one way: Qt's byte-order
// helpers, which work on unaligned bytes.
namespace LittleEndian {

inline uint16_t U16(const void* at) { return qFromLittleEndian<quint16>(at); }
inline uint32_t U32(const void* at) { return qFromLittleEndian<quint32>(at); }
inline int16_t I16(const void* at) { return qFromLittleEndian<qint16>(at); }
inline int32_t I32(const void* at) { return qFromLittleEndian<qint32>(at); }
inline int64_t I64(const void* at) { return qFromLittleEndian<qint64>(at); }

inline void Put16(void* at, uint16_t value) { qToLittleEndian<quint16>(value, at); }
inline void Put32(void* at, uint32_t value) { qToLittleEndian<quint32>(value, at); }

inline void Append16(QByteArray& out, uint16_t value)
{
    char bytes[2];
    Put16(bytes, value);
    out.append(bytes, 2);
}
inline void Append32(QByteArray& out, uint32_t value)
{
    char bytes[4];
    Put32(bytes, value);
    out.append(bytes, 4);
}

}  // namespace LittleEndian
