/*
 * Builds a ZIP archive in memory. Adding an entry deflates its data in one go and appends it to a
 * growing body behind a local header, while checksum, sizes and offset are kept aside. Finishing
 * copies the body and writes the central directory and the end record from those kept values. The
 * time stamp is worked out once, at construction, and shared by the entries.
 */
#include "core/utils/zip_writer.h"

#include "core/utils/errors.h"

#include <zlib.h>

#include <limits>

namespace lapidor {

namespace {

constexpr quint16 zipVersion = 20;
constexpr quint16 zipUtf8Names = 0x0800;
constexpr quint16 zipDeflated = 8;
constexpr quint32 zipUnixMode0644 = 0644u << 16;

void putU16(QByteArray &out, quint32 value)
{
    out.append(char(value & 0xff));
    out.append(char((value >> 8) & 0xff));
}

// Low half first, as ZIP wants whatever the machine's byte order: 0x04034b50 comes out as the
// bytes 50 4B 03 04.
void putU32(QByteArray &out, quint32 value)
{
    putU16(out, value & 0xffff);
    putU16(out, value >> 16);
}

// 0xFFFFFFFF itself is refused too, since ZIP64 readers take it as a sign that the real value
// stands elsewhere.
quint32 fitsZip32(qsizetype value)
{
    if (value < 0 || quint64(value) >= std::numeric_limits<quint32>::max())
        throw StateError(QStringLiteral("The archive outgrows the 4 GB of a ZIP file"));
    return quint32(value);
}

QByteArray rawDeflate(QByteArrayView data)
{
    z_stream stream {};
    // Negative window bits: a bare deflate stream, without the zlib header and trailer.
    if (deflateInit2(&stream, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw StateError(QStringLiteral("zlib could not start deflating"));
    QByteArray out;
    // The worst-case size for these settings, so a single call with Z_FINISH has room to complete.
    out.resize(qsizetype(deflateBound(&stream, uLong(data.size()))));
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_FINISH);
    // Read before deflateEnd, which comes ahead of the check below so that zlib's memory is
    // released on failure too.
    const auto written = qsizetype(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw StateError(QStringLiteral("zlib could not deflate an entry"));
    out.truncate(written);
    return out;
}

} // namespace

ZipWriter::ZipWriter(const DateTime &modified)
{
    const DateTime local = modified.toLocal();
    // MS-DOS dates start in 1980; an earlier clock is stamped with the first day it can hold.
    if (local.year() < 1980) {
        // 1 January, year offset 0; the time keeps its initial 0, midnight.
        m_dosDate = (1 << 5) | 1;
        return;
    }
    // Seconds have five bits and count in twos: 13:45:31 gives 26624 + 1440 + 15 = 28079.
    m_dosTime = quint16((local.hour() << 11) | (local.minute() << 5) | (local.second() / 2));
    // Seven bits of year end at 2107. 5 March 2024 gives 22528 + 96 + 5 = 22629.
    m_dosDate
        = quint16(((qMin(local.year(), 2107) - 1980) << 9) | (local.month() << 5) | local.day());
}

void ZipWriter::add(const QString &name, QByteArrayView data)
{
    if (m_entries.size() >= 0xffff)
        throw StateError(QStringLiteral("A ZIP file holds at most 65535 entries here"));
    Entry entry;
    entry.name = name.toUtf8();
    // Checked before the length is cast to zlib's uInt here and in rawDeflate, which could cut a
    // longer one.
    entry.size = fitsZip32(data.size());
    entry.crc = quint32(crc32(
        crc32(0, nullptr, 0), reinterpret_cast<const Bytef *>(data.data()), uInt(data.size())));
    const QByteArray compressed = rawDeflate(data);
    entry.compressedSize = fitsZip32(compressed.size());
    // Taken before the header is appended, so it points at the header's signature.
    entry.offset = fitsZip32(m_body.size());

    putU32(m_body, 0x04034b50);
    putEntryHead(m_body, entry);
    m_body.append(entry.name);
    m_body.append(compressed);
    fitsZip32(m_body.size());
    m_entries.push_back(std::move(entry));
}

// The fields a local header and its central directory record share, version needed to extract
// to extra field length.
void ZipWriter::putEntryHead(QByteArray &out, const Entry &entry) const
{
    putU16(out, zipVersion);
    putU16(out, zipUtf8Names);
    putU16(out, zipDeflated);
    putU16(out, m_dosTime);
    putU16(out, m_dosDate);
    putU32(out, entry.crc);
    putU32(out, entry.compressedSize);
    putU32(out, entry.size);
    // The length in UTF-8 bytes, not in characters.
    putU16(out, quint32(entry.name.size()));
    putU16(out, 0); // extra field length
}

// Works on a copy of the body, so the writer stays as it was and can take further entries.
QByteArray ZipWriter::finish() const
{
    QByteArray out = m_body;
    const quint32 directoryOffset = fitsZip32(out.size());
    for (const Entry &entry : m_entries) {
        putU32(out, 0x02014b50);
        putU16(out, zipVersion); // made by: MS-DOS attributes, version 2.0
        putEntryHead(out, entry);
        putU16(out, 0); // comment length
        putU16(out, 0); // disk number
        putU16(out, 0); // internal attributes
        putU32(out, zipUnixMode0644);
        putU32(out, entry.offset);
        out.append(entry.name);
    }
    // Measured before the end record, which is not part of the directory.
    const quint32 directorySize = fitsZip32(out.size() - directoryOffset);
    putU32(out, 0x06054b50);
    putU16(out, 0); // this disk
    putU16(out, 0); // disk of the central directory
    // Entries on this disk, then in total: the same number, as there is one disk.
    putU16(out, quint32(m_entries.size()));
    putU16(out, quint32(m_entries.size()));
    putU32(out, directorySize);
    putU32(out, directoryOffset);
    putU16(out, 0); // comment length
    return out;
}

} // namespace lapidor
