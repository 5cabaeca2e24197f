/*
 * Computes SHA-256 through OpenSSL's EVP interface, behind a private Context that owns the
 * EVP_MD_CTX. The constructor initialises the digest, addData() feeds bytes, result() finishes and
 * returns the digest, and reset() starts a new one. hash() does all of this for a single buffer.
 */
#include "core/Sha256.h"

#include <openssl/evp.h>

struct Sha256::Context {
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(ctx); }
};

Sha256::Sha256() : m_context(std::make_unique<Context>())
{
    reset();
}

Sha256::~Sha256() = default;

void Sha256::reset()
{
    EVP_DigestInit_ex(m_context->ctx, EVP_sha256(), nullptr);
}

void Sha256::addData(QByteArrayView bytes)
{
    if (!bytes.isEmpty())
        EVP_DigestUpdate(m_context->ctx, bytes.data(), size_t(bytes.size()));
}

QByteArray Sha256::result()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(m_context->ctx, digest, &length);
    return QByteArray(reinterpret_cast<const char *>(digest), int(length));
}

QByteArray Sha256::hash(QByteArrayView bytes)
{
    Sha256 digest;
    digest.addData(bytes);
    return digest.result();
}
