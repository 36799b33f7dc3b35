#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Data appended to an executable: an exported player is a copy of the
// player with its presentation after the program's own bytes, laid out as
//
//   program | blob ... | directory | footer
//
// directory: one record per blob: u8 type-name length (1..255), the type
//            name, u16 id, u64 offset from the first blob, u64 size
// footer:    u64 file offset of the first blob, u32 directory size,
//            u32 record count, then the 8 bytes "GLIMPAY1" that end the file
//
// All integers little-endian. Reading checks every field against the file,
// so a damaged or cut payload is refused and never read outside the file.
namespace resources
{
struct PayloadItem
{
    std::string type;
    uint16_t id = 0;
    uint64_t offset = 0;  // from the first blob
    uint64_t size = 0;
};

struct PayloadBlob
{
    std::string type;
    uint16_t id = 0;
    std::string bytes;
};

constexpr size_t kPayloadFooterSize = 24;

// Reads the directory of a payload at the end of `file`. True with no items
// when the file carries no payload; false with `error` set when it carries
// a damaged one. `payloadStart` receives the file offset of the first blob.
bool readPayloadDirectory(const uint8_t* file, uint64_t fileSize, std::vector<PayloadItem>* items,
                          uint64_t* payloadStart, std::string* error);

// The bytes to append to a program of `programSize` bytes to carry `blobs`.
std::string makePayload(uint64_t programSize, const std::vector<PayloadBlob>& blobs);
// The directory and footer that follow blobs already written after the
// program, for a writer that streams the blobs itself (`items` give each
// blob's offset from the first and its size).
std::string makePayloadTail(uint64_t programSize, const std::vector<PayloadItem>& items);

// Maps the file read-only for the rest of the run and registers every blob
// of its payload as a resource (see Resources.h). True when there was no
// payload or it was registered; false with `error` set when the file cannot
// be read or its payload is damaged (nothing is registered then).
bool loadPayload(const char* path, std::string* error);
// The payload of the running program.
bool loadOwnPayload(std::string* error);
}
