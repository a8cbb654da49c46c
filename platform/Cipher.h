#pragma once
// Short texts kept enciphered in files: AES-256-CBC over the UTF-8 text with
// PKCS#7 padding, a random 16-byte IV in front of the cipher text, the whole
// stored as Base64 (printable, one line).
#include <array>
#include <cstdint>
#include <string>

#include "VclExceptions.h"

namespace platform {

// A stored text that does not decipher, or a failure of the cipher itself.
class ECipherError : public vcl::Exception {
public:
    using vcl::Exception::Exception;
    std::string QualifiedClassName() const override { return "LbCipher.ECipherException"; }
    std::unique_ptr<vcl::Exception> Clone() const override { return std::make_unique<ECipherError>(*this); }
};

using CipherKey = std::array<std::uint8_t, 32>;
using CipherIV = std::array<std::uint8_t, 16>;

class TextCipher {
public:
    explicit TextCipher(const CipherKey& key);
    ~TextCipher();
    TextCipher(const TextCipher&) = delete;
    TextCipher& operator=(const TextCipher&) = delete;

    // The stored form of text under a fresh random IV.
    std::string EncryptString(const std::string& text) const;
    // The same under a given IV (for reproducible results).
    std::string EncryptString(const std::string& text, const CipherIV& iv) const;
    // The text back. Throws ECipherError when stored is no Base64, is not an
    // IV and whole blocks, has bad padding or does not give UTF-8 text.
    std::string DecryptString(const std::string& stored) const;

private:
    CipherKey key_;
};

} // namespace platform
