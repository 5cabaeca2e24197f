#pragma once

// SHA-256 of a stream of bytes. OpenSSL's digest uses the processor's SHA
// instructions where it has them, several times the rate of Qt's portable
// code, so hashing what a restore writes keeps up with the disk.

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256 &) = delete;
    Sha256 &operator=(const Sha256 &) = delete;

    void reset();
    void addData(QByteArrayView bytes);
    // The 32-byte digest of everything added since the last reset(). The
    // digest is finished by this call: add nothing more before a reset().
    QByteArray result();

    static QByteArray hash(QByteArrayView bytes);

private:
    struct Context;
    std::unique_ptr<Context> m_context;
};
