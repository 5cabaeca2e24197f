/*
 * read() sizes a buffer to the request, calls readAt and trims it to what arrived; MemoryRawDevice
 * serves readAt from a held byte array.
 */
#include "platform/RawDevice.h"

#include <cstring>

QByteArray RawDevice::read(qint64 offset, qint64 length) const
{
    if (length <= 0)
        return {};
    QByteArray buffer(length, Qt::Uninitialized);
    const qint64 n = readAt(offset, buffer.data(), length);
    // End of device (0) and error (-1) both become an empty array.
    if (n <= 0)
        return {};
    buffer.truncate(n);
    return buffer;
}

MemoryRawDevice::MemoryRawDevice(QByteArray data, int sectorSize, QString path)
    : m_data(std::move(data)), m_sectorSize(sectorSize), m_path(std::move(path))
{
}

qint64 MemoryRawDevice::readAt(qint64 offset, char *buffer, qint64 length, QString *error) const
{
    if (offset < 0 || length < 0) {
        if (error)
            *error = QStringLiteral("Invalid argument");
        return -1;
    }
    if (offset >= m_data.size())
        return 0;
    // Size 100, offset 90, length 20 copies 10 bytes.
    const qint64 n = qMin(length, m_data.size() - offset);
    std::memcpy(buffer, m_data.constData() + offset, size_t(n));
    return n;
}
