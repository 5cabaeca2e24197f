#pragma once

// The machine's read rate for an image: threads reading it with pread in
// 1 MiB pieces, each thread every n-th piece. Returns the seconds it took.

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QString>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

inline double preadInPieces(const QString &path, int threads)
{
    QElapsedTimer t;
    t.start();
    QList<QThread *> readers;
    for (int k = 0; k < threads; ++k) {
        readers << QThread::create([&path, k, threads] {
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                return;
            QByteArray buffer(1 << 20, Qt::Uninitialized);
            for (qint64 offset = qint64(k) << 20;; offset += qint64(threads) << 20) {
                if (::pread(fd, buffer.data(), size_t(buffer.size()), offset) <= 0)
                    break;
            }
            ::close(fd);
        });
        readers.last()->start();
    }
    for (QThread *r : readers) {
        r->wait();
        delete r;
    }
    return t.nsecsElapsed() / 1e9;
}
