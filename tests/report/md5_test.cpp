// Md5Hex against the test suite of RFC 1321 (appendix A.5).

#include "base/md5.h"

#include <gtest/gtest.h>

namespace {

// The expected digests are lowercase hex. The last input is eight copies of ten digits, which is
// 80 bytes, so it spans two 64-byte blocks.
TEST(Md5Hex, Rfc1321Vectors) {
    const struct {
        const char* input;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"1234567890"
         "1234567890"
         "1234567890"
         "1234567890"
         "1234567890"
         "1234567890"
         "1234567890"
         "1234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) EXPECT_EQ(kiv::Md5Hex(c.input), c.digest) << '"' << c.input << '"';
}

TEST(Md5Hex, BytesAfterAZeroCount) {
    // The explicit length keeps the NUL and the "b" in the string. A differing hash shows that
    // Md5Hex uses the string's size, not its C-string length.
    const std::string withZero("a\0b", 3);
    EXPECT_NE(kiv::Md5Hex(withZero), kiv::Md5Hex("a"));
    EXPECT_EQ(kiv::Md5Hex(withZero).size(), 32u);
}

}  // namespace
