#include "render/textures/Image.h"
#include "render/textures/ImageTexture.h"

#include "HeadlessEngine.h"
#include "MemoryFile.h"
#include "foundation/Report.h"

#include <cstddef>
#include <cstdint>

// Loads arbitrary bytes as an image texture on a headless device: the first
// byte picks the file kind (BMP, JPEG, PCX or ".dds" companion) and texture
// flags, the rest is the file. The device's size limit is lowered so that
// a header asking for a huge picture stays within the fuzzer's memory.
namespace
{
// The bytes under every name of one kind; a ".dds" companion exists only
// when the input is one.
class OneFile : public MemoryFile
{
public:
    OneFile(const uint8_t* data, size_t length, bool dds)
        : MemoryFile(data, length), m_data(data), m_length(length), m_dds(dds)
    {
    }
    File* clone() const override { return new OneFile(m_data, m_length, m_dds); }
    bool exists(const char* name) override { return hasExtension(name, ".dds") == m_dds; }
    bool open(const char* name) override { return exists(name) && MemoryFile::open(name); }

private:
    const uint8_t* m_data;
    size_t m_length;
    bool m_dds;
};

HeadlessEngine& headless()
{
    static HeadlessEngine h;
    h.engine->caps.maxTextureWidth = h.engine->caps.maxTextureHeight = 1024;
    return h;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    reportLevel = 0;
    HeadlessEngine& h = headless();
    if (!h.ready())
        return 0;
    const uint8_t control = data[0];
    const int kind = control % 4;
    uint32_t flags = TEXTURE_STAGED | TEXTURE_MIPMAPPED;
    flags |= (control & 0x04) ? TEXTURE_ALPHA_ONLY : 0;
    flags |= (control & 0x08) ? TEXTURE_HEIGHT_MAP : 0;
    flags |= (control & 0x10) ? TEXTURE_NON_POW2 : 0;
    flags &= (control & 0x20) ? ~uint32_t(TEXTURE_STAGED) : ~0u;
    OneFile file(data + 1, size - 1, kind == 3);
    ImageTexture texture(h.engine.get(), flags);
    texture.alphaMode = (control >> 6) & 1;
    const char* name = kind == 0 ? "fuzz.bmp" : kind == 2 ? "fuzz.pcx" : "fuzz.jpg";
    if (texture.setFile(name, file, (control & 0x80) != 0))
        texture.load();
    // Every input is read afresh under the same names.
    forgetFailedImages();
    return 0;
}
