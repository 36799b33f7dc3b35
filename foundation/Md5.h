#pragma once

#include <cstddef>
#include <cstdint>

// MD5 (RFC 1321), fed in pieces. `hash8` folds the 16-byte value to the
// KEY_SIZE bytes of a key: word 0 = w0 ^ w2, word 1 = w1 ^ w3 of its four
// little-endian words. Resource archives and embedded presentations are
// checked by such keys; whoever writes a key and whoever checks it both
// fold it here.
class Md5
{
public:
    static constexpr size_t KEY_SIZE = 8;

    Md5();

    void update(const void* data, size_t length);
    // The 16-byte digest of everything added so far.
    void digest(uint8_t out[16]);
    // The folded digest of everything added so far.
    void hash8(uint8_t out[KEY_SIZE]);
    // Adds the bytes, then gives the folded digest.
    void hash8(const void* data, size_t length, uint8_t out[KEY_SIZE]);

private:
    void block(const uint8_t* p);

    uint32_t m_state[4];
    uint64_t m_bytes;
    uint8_t m_buffer[64];
};
