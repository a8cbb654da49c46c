#include "Cipher.h"

#include <gtest/gtest.h>

namespace {

platform::CipherKey CountingKey()
{
    platform::CipherKey key{};
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<std::uint8_t>(i);
    return key;
}

const platform::CipherIV FixedIV = {0xa0, 0xa1, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7,
                                    0xa8, 0xa9, 0xaa, 0xab, 0xac, 0xad, 0xae, 0xaf};

TEST(TextCipher, MatchesAes256CbcWithTheIvInFront)
{
    // Made with: openssl enc -aes-256-cbc -K 000102...1f -iv a0a1...af, IV prepended, Base64.
    const platform::TextCipher cipher(CountingKey());
    EXPECT_EQ(cipher.EncryptString("Zahnarztpraxis Müller", FixedIV),
              "oKGio6SlpqeoqaqrrK2ur5u+OsWlNoA+peLN7fLGTTtZVO7iOg/70qlkQm5zO1pe");
    EXPECT_EQ(cipher.DecryptString("oKGio6SlpqeoqaqrrK2ur5u+OsWlNoA+peLN7fLGTTtZVO7iOg/70qlkQm5zO1pe"),
              "Zahnarztpraxis Müller");
}

TEST(TextCipher, RoundTripsAndRefusesWhatDoesNotDecipher)
{
    const platform::TextCipher cipher(CountingKey());
    for (const std::string& text : {std::string(), std::string("x"), std::string(16, 'a'), std::string(100, 'z')}) {
        const std::string stored = cipher.EncryptString(text);
        EXPECT_NE(stored, text);
        EXPECT_EQ(cipher.DecryptString(stored), text);
    }
    for (const char* bad : {"", "plain name", "oKGio6SlpqeoqaqrrK2ur5u+", "====",
                                  "oKGio6SlpqeoqaqrrK2ur5u+OsWlNoA+peLN7fLGTTtZVO7iOg/70qlkQm5zO1pf"}) {
        EXPECT_THROW(cipher.DecryptString(bad), platform::ECipherError) << bad;
    }
}

} // namespace
