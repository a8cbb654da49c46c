/*
 * Enciphers and deciphers texts with AES-256-CBC through OpenSSL's EVP interface, producing and
 * reading the Base64 form of IV followed by cipher text. Each call builds its own cipher context,
 * so one TextCipher holds only its key between calls.
 */
#include "Cipher.h"

#include <memory>

#include <QByteArray>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "Strings.h"

namespace platform {

namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext NewContext()
{
    // The unique_ptr frees the context on every path, including the throws after a failed EVP
    // step.
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx)
        throw ECipherError("The cipher could not be started.");
    return ctx;
}

const std::size_t BlockSize = 16;

} // namespace

TextCipher::TextCipher(const CipherKey& key) : key_(key) {}

TextCipher::~TextCipher()
{
    // Wipes the object's copy of the key so it does not stay in freed memory.
    OPENSSL_cleanse(key_.data(), key_.size());
}

std::string TextCipher::EncryptString(const std::string& text) const
{
    CipherIV iv;
    if (RAND_bytes(iv.data(), static_cast<int>(iv.size())) != 1)
        throw ECipherError("No random data for the cipher.");
    return EncryptString(text, iv);
}

std::string TextCipher::EncryptString(const std::string& text, const CipherIV& iv) const
{
    CipherContext ctx = NewContext();
    std::string out(iv.begin(), iv.end());
    // PKCS#7 padding adds 1 to 16 bytes, so one extra block always suffices: a 5-byte text becomes
    // 16 cipher bytes, and with the IV 32 bytes, or 44 Base64 characters.
    out.resize(iv.size() + text.size() + BlockSize);
    auto* dest = reinterpret_cast<unsigned char*>(&out[iv.size()]);
    int n = 0, tail = 0;
    if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key_.data(), iv.data()) != 1 ||
        EVP_EncryptUpdate(ctx.get(), dest, &n, reinterpret_cast<const unsigned char*>(text.data()),
                          static_cast<int>(text.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), dest + n, &tail) != 1)
        throw ECipherError("The text could not be enciphered.");
    // Trims the buffer to the IV plus the bytes actually written by Update and Final.
    out.resize(iv.size() + static_cast<std::size_t>(n + tail));
    const QByteArray base64 = QByteArray::fromRawData(out.data(), static_cast<int>(out.size())).toBase64();
    return std::string(base64.constData(), static_cast<std::size_t>(base64.size()));
}

std::string TextCipher::DecryptString(const std::string& stored) const
{
    const auto decoded = QByteArray::fromBase64Encoding(
        QByteArray(stored.data(), static_cast<int>(stored.size())), QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray& bytes = decoded.decoded;
    const std::size_t size = static_cast<std::size_t>(bytes.size());
    // At least the IV plus one block, in whole blocks: 32, 48, and so on; anything else cannot be
    // valid CBC output.
    if (!decoded || size < 2 * BlockSize || size % BlockSize != 0)
        throw ECipherError("The stored text is not enciphered text.");

    CipherContext ctx = NewContext();
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    // The plain text is never longer than the cipher text, so the decoded size is a safe buffer
    // size.
    std::string text(size, '\0');
    auto* dest = reinterpret_cast<unsigned char*>(&text[0]);
    int n = 0, tail = 0;
    // The first 16 decoded bytes are the IV; deciphering starts after them.
    if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key_.data(), data) != 1 ||
        EVP_DecryptUpdate(ctx.get(), dest, &n, data + BlockSize, static_cast<int>(size - BlockSize)) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), dest + n, &tail) != 1)
        throw ECipherError("The stored text does not decipher.");
    text.resize(static_cast<std::size_t>(n + tail));
    // A wrong key usually fails the padding check in Final, and any that slip through are caught
    // here by the UTF-8 check with the same error.
    if (!IsValidUtf8(text))
        throw ECipherError("The stored text does not decipher.");
    return text;
}

} // namespace platform
