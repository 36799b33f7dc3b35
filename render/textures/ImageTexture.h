#pragma once

#include "render/textures/Texture.h"

#include <memory>
#include <vector>

class File;
class Image;
class RawImage;

// A texture made from one image file: a ready-made ".dds" companion (the
// name with ".dds" appended) when there is one, else a BMP, JPEG or PCX image,
// optionally with the intensity of a second image texture as alpha.
class ImageTexture : public Texture
{
public:
    explicit ImageTexture(Engine* engine, uint32_t flags = TEXTURE_STAGED | TEXTURE_MIPMAPPED);
    ~ImageTexture() override;

    Texture* clone() const override;
    // The ".dds" path when a companion was found, else the image path.
    void load() override;
    Image* getImage() override { return image; }

    // Binds the texture to a file found through `file`: the ".dds"
    // companion, else the image itself. False when neither exists. Nothing
    // is uploaded yet.
    bool setFile(const char* fileName, File& file, bool bottomUp);
    // Creates the texture from the ".dds" bytes in the chosen format.
    void loadDds();
    // Creates the texture from the decoded image, with the alpha rules.
    void loadPixels();

    // The texture size for an image of the given size: powers of two (at
    // least 128 wide), or the image's own size with `keepSize`; capped at the
    // device's limits (0 means none).
    static void textureSize(int32_t imageWidth, int32_t imageHeight, bool keepSize, uint32_t maxWidth,
                            uint32_t maxHeight, int32_t* outWidth, int32_t* outHeight);

    // One reference each, or null.
    Image* image = nullptr;
    RawImage* ddsData = nullptr;
    // Whether a missing picture has been reported: it is told once, however
    // often the texture is loaded (and a reader that reported it sets this),
    // and a texture bound to it later in the run starts with this set.
    bool missingReported = false;
    // Notes that the picture is missing and reported, here and for the rest
    // of the run. True the first time: the caller makes the report then.
    bool markMissingReported();

private:
    ImageTexture(const ImageTexture& other);
    void dropFiles();
    // The pixels of level 0 at the texture's size.
    std::vector<uint32_t> samplePixels(Image* alphaImage) const;
};
