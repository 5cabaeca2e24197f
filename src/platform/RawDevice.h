#pragma once

// Read-only access to a raw block device or a disk image file.
//
// Every engine that reads sectors (deep scan, carved-file restore, previews)
// goes through this interface, so tests can substitute an in-memory device or a
// reader that fails on chosen ranges. Implementations must allow concurrent
// readAt() calls from several threads (positional reads, no shared seek).
// A source is never opened for writing.

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <memory>

class RawDevice {
public:
    virtual ~RawDevice() = default;

    // Reads up to `length` bytes at `offset`. Returns the number of bytes read:
    // less than `length` only at the end of the device, 0 at or past the end,
    // -1 on an error (its text in *error when given).
    virtual qint64 readAt(qint64 offset, char *buffer, qint64 length, QString *error = nullptr) const = 0;

    // Up to `length` bytes at `offset`; empty at the end or on an error.
    QByteArray read(qint64 offset, qint64 length) const;

    virtual qint64 size() const = 0;
    virtual int sectorSize() const = 0;
    virtual QString path() const = 0;

    // Opens a block device or a regular image file read-only. On failure
    // returns null and puts the system's reason into *error.
    static std::unique_ptr<RawDevice> open(const QString &path, QString *error = nullptr);
};

// A device held in memory; serves tests and small previews.
class MemoryRawDevice : public RawDevice {
public:
    explicit MemoryRawDevice(QByteArray data, int sectorSize = 512, QString path = QStringLiteral("memory"));
    qint64 readAt(qint64 offset, char *buffer, qint64 length, QString *error = nullptr) const override;
    qint64 size() const override { return m_data.size(); }
    int sectorSize() const override { return m_sectorSize; }
    QString path() const override { return m_path; }

private:
    QByteArray m_data;
    int m_sectorSize;
    QString m_path;
};
