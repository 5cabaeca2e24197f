#include "platform/RawDevice.h"

#include <cstring>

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
    const qint64 n = qMin(length, m_data.size() - offset);
    std::memcpy(buffer, m_data.constData() + offset, size_t(n));
    return n;
}
