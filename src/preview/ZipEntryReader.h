#pragma once

// Reads single entries out of a ZIP container held in memory (the office
// documents of the preview). The bytes are a deleted file's remains and may be
// cut, damaged or crafted, so every read is bounded: an entry inflates to at
// most the limit the caller gives, however large it claims or turns out to be,
// and no offset or size from the container is trusted beyond the buffer.
//
// Entries come from the central directory when the container has a readable
// one, otherwise from a walk over the local headers from the start (a carved
// file cut before its end still has those). Stored and deflated entries can
// be read; other methods read as empty.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

class ZipEntryReader {
public:
    struct Entry {
        QString name;
        int method = 0;             // 0 stored, 8 deflated
        qint64 dataOffset = 0;      // first byte of the entry's data in the buffer
        qint64 compressedSize = -1; // -1 when the container does not say
        qint64 size = -1;           // uncompressed; -1 when the container does not say
        quint32 crc32 = 0;          // the CRC-32 of the entry's bytes, when crcKnown
        bool crcKnown = false;
    };

    // Most entries looked at; a real office file has a few hundred.
    static constexpr int kMaxEntries = 10000;

    explicit ZipEntryReader(QByteArrayView zip);

    const QList<Entry> &entries() const { return m_entries; }
    const Entry *find(const QString &name) const;

    // The entry's bytes, at most `limit` of them. `complete` (when given) says
    // whether that is the whole entry: false when the limit cut it, or when
    // its data is damaged or ends early (what came before the damage is
    // returned).
    QByteArray read(const Entry &entry, qint64 limit, bool *complete = nullptr) const;

private:
    bool readCentralDirectory();
    void walkLocalHeaders();
    qint64 dataOffsetOfLocalHeader(qint64 at) const;

    QByteArrayView m_zip;
    QList<Entry> m_entries;
};
