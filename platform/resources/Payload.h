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
// All integers little-endian. Where the program ends is read from its own
// ELF headers, not from the payload: any byte after it belongs to a
// payload, which must then read whole, so a cut or damaged payload is
// refused and never read outside the file, and never taken for a program
// that carries none. (Stripping the program drops the payload.)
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

// Where the program in `file` ends: the furthest end of its ELF64 file
// header, program and section header tables, segments and sections. False
// with `error` set when the file is no little-endian ELF64 file or its
// headers reach past its end.
bool programExtent(const uint8_t* file, uint64_t fileSize, uint64_t* extent, std::string* error);

// Reads the directory of the payload that follows a program of
// `programSize` bytes in `file`. True with no items when nothing follows
// the program; false with `error` set when what follows is not one whole
// payload that begins where the program ends.
bool readPayloadDirectory(const uint8_t* file, uint64_t fileSize, uint64_t programSize,
                          std::vector<PayloadItem>* items, std::string* error);

// The bytes to append to a program of `programSize` bytes to carry `blobs`.
std::string makePayload(uint64_t programSize, const std::vector<PayloadBlob>& blobs);
// The directory and footer that follow blobs already written after the
// program, for a writer that streams the blobs itself (`items` give each
// blob's offset from the first and its size).
std::string makePayloadTail(uint64_t programSize, const std::vector<PayloadItem>& items);

// Maps the program file read-only for the rest of the run and registers
// every blob of its payload as a resource (see Resources.h). True when
// nothing follows the program or its payload was registered; false with
// `error` set when the file cannot be read, is no program, or carries a
// damaged payload (nothing is registered then). A file that is no ELF file
// at all carries nothing unless it ends with a payload's end marker (it is
// refused then). `carried` (when given) says whether anything follows the
// program.
bool loadPayload(const char* path, std::string* error, bool* carried = nullptr);
// The payload of the running program.
bool loadOwnPayload(std::string* error, bool* carried = nullptr);
}
