#pragma once

#include <cstddef>
#include <cstdint>

// Data compiled into the executable, found by a type name and an id: a
// number, or a string name ("SETUP"). Generated sources register their
// blobs at start-up with a `ResourceRegistration` object.
namespace resources
{
struct Blob
{
    const uint8_t* data;
    size_t size;
};

bool find(const char* type, uint16_t id, Blob* out);                        // false when there is none
void add(const char* type, uint16_t id, const uint8_t* data, size_t size);  // registers one; a later one replaces
// The same for resources named by a string; names ignore case, as resource names do.
bool find(const char* type, const char* name, Blob* out);
void add(const char* type, const char* name, const uint8_t* data, size_t size);
void removeAll();                                                           // forgets every registration (tests)

struct ResourceRegistration
{
    ResourceRegistration(const char* type, uint16_t id, const uint8_t* data, size_t size)
    {
        add(type, id, data, size);
    }
    ResourceRegistration(const char* type, const char* name, const uint8_t* data, size_t size)
    {
        add(type, name, data, size);
    }
};
}
