#pragma once

#include <cstddef>
#include <cstdint>

// MD5 (RFC 1321). One object hashes one byte range; `hash8` folds the
// 16-byte value to 8 bytes: word 0 = w0 ^ w2, word 1 = w1 ^ w3 of its four
// little-endian words.
class Md5
{
public:
    Md5();

    void update(const void* data, size_t length);
    // The 16-byte digest of everything added so far.
    void digest(uint8_t out[16]);
    void hash8(const void* data, size_t length, uint8_t out[8]);

private:
    void block(const uint8_t* p);

    uint32_t m_state[4];
    uint64_t m_bytes;
    uint8_t m_buffer[64];
};
