#pragma once

#include "core/utils/date_time.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace lapidor {

// A ZIP archive built in memory: every entry deflated (raw deflate, level 1), names in UTF-8
// (flag bit 11), versions 20, no extra fields, comments or data descriptors, Unix mode 0644.
// Archives stay below the classic limits (4 GB, 65535 entries); beyond them the writer throws
// StateError instead of writing a broken file.
class ZipWriter
{
public:
    // `modified` is stamped on every entry in MS-DOS form, from its local fields.
    explicit ZipWriter(const DateTime &modified);

    void add(const QString &name, QByteArrayView data);
    // The whole archive: the entries, the central directory and the end record.
    QByteArray finish() const;

private:
    struct Entry
    {
        QByteArray name;
        quint32 crc = 0;
        quint32 compressedSize = 0;
        quint32 size = 0;
        quint32 offset = 0;
    };

    void putEntryHead(QByteArray &out, const Entry &entry) const;

    quint16 m_dosTime = 0;
    quint16 m_dosDate = 0;
    QByteArray m_body;
    std::vector<Entry> m_entries;
};

} // namespace lapidor
