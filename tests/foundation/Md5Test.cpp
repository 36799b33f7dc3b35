#include "foundation/Md5.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace
{
std::string hexDigest(const std::string& text)
{
    Md5 md5;
    md5.update(text.data(), text.size());
    uint8_t d[16];
    md5.digest(d);
    std::string out;
    char b[3];
    for (uint8_t v : d)
    {
        std::snprintf(b, sizeof b, "%02x", v);
        out += b;
    }
    return out;
}
}

TEST(Md5, Rfc1321Suite)
{
    struct Case
    {
        const char* text;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hexDigest(c.text), c.digest) << '"' << c.text << '"';
}

TEST(Md5, PiecewiseUpdatesMatchOneUpdate)
{
    std::string text(1000, '\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>(i * 7);
    Md5 whole, parts;
    whole.update(text.data(), text.size());
    for (size_t at = 0, step = 1; at < text.size(); at += step, step = step * 3 % 97 + 1)
        parts.update(text.data() + at, std::min(step, text.size() - at));
    uint8_t a[16], b[16];
    whole.digest(a);
    parts.digest(b);
    EXPECT_EQ(0, std::memcmp(a, b, 16));
}

TEST(Md5, FoldedDigestOfAbc)
{
    uint8_t out[8], again[8];
    Md5().hash8("abc", 3, out);
    Md5().hash8("abc", 3, again);
    const uint8_t expected[8] = {0x46, 0x97, 0x6f, 0xe5, 0x14, 0x33, 0x30, 0xc2};
    EXPECT_EQ(0, std::memcmp(out, expected, 8));
    EXPECT_EQ(0, std::memcmp(out, again, 8));
}

TEST(Md5, FoldingInPiecesMatchesFoldingAtOnce)
{
    std::string text(1000, '\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>(i * 13);
    uint8_t once[Md5::KEY_SIZE], pieces[Md5::KEY_SIZE], whole[16];
    Md5().hash8(text.data(), text.size(), once);
    Md5 md5;
    for (size_t at = 0; at < text.size(); at += 77)
        md5.update(text.data() + at, std::min<size_t>(77, text.size() - at));
    md5.hash8(pieces);
    EXPECT_EQ(0, std::memcmp(once, pieces, Md5::KEY_SIZE));
    // The key folds the digest's second half onto its first.
    md5.digest(whole);
    for (size_t i = 0; i < Md5::KEY_SIZE; ++i)
        EXPECT_EQ(pieces[i], whole[i] ^ whole[i + Md5::KEY_SIZE]) << i;
}
