#include "render/textures/Image.h"
#include "render/textures/PcxImage.h"
#include "render/textures/TgaImage.h"

#include "../fuzz/MemoryFile.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>

// Decoding speed of the image readers on 1024 × 1024 pictures made in memory.

namespace
{
constexpr int SIDE = 1024;

uint8_t shade(int x, int y, int c)
{
    return static_cast<uint8_t>((x * (c + 1) + y * (3 - c) + ((x ^ y) & 31)) & 255);
}

void putU32(std::vector<uint8_t>& s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

std::vector<uint8_t> makeBmp()
{
    std::vector<uint8_t> s(54 + 1024, 0);
    s[0] = 'B';
    s[1] = 'M';
    putU32(s, 10, 54 + 1024);
    putU32(s, 14, 40);
    putU32(s, 18, SIDE);
    putU32(s, 22, SIDE);
    s[26] = 1;
    s[28] = 8;
    for (int i = 0; i < 256; ++i)
        putU32(s, 54 + i * 4, static_cast<uint32_t>(i) * 0x010203u);
    for (int y = 0; y < SIDE; ++y)
        for (int x = 0; x < SIDE; ++x)
            s.push_back(shade(x, y, 0));
    return s;
}

std::vector<uint8_t> makeJpeg(bool progressive)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = SIDE;
    cinfo.image_height = SIDE;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 85, TRUE);
    if (progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(SIDE * 3);
    while (cinfo.next_scanline < SIDE)
    {
        const int y = static_cast<int>(cinfo.next_scanline);
        for (int x = 0; x < SIDE; ++x)
            for (int c = 0; c < 3; ++c)
                row[x * 3 + c] = shade(x, y, c);
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<uint8_t> result(out, out + size);
    jpeg_destroy_compress(&cinfo);
    std::free(out);
    return result;
}

std::vector<uint8_t> makePcx()
{
    PcxImage image;
    image.setSize(SIDE, SIDE);
    for (int y = 0; y < SIDE; ++y)
        for (int x = 0; x < SIDE; ++x)
            image.pixels[static_cast<size_t>(y) * SIDE + x] = shade(x / 4, y, 0) & 0xF0;
    MemoryFile out(nullptr, 0);
    image.write(out, "bench.pcx");
    return out.written;
}

std::vector<uint8_t> makeTga()
{
    // Run-length packets of 8 equal pixels.
    std::vector<uint8_t> s(18, 0);
    s[2] = 10;
    s[12] = SIDE & 255;
    s[13] = SIDE >> 8;
    s[14] = SIDE & 255;
    s[15] = SIDE >> 8;
    s[16] = 32;
    for (int i = 0; i < SIDE * SIDE / 8; ++i)
    {
        s.push_back(0x87);
        for (int c = 0; c < 4; ++c)
            s.push_back(shade(i, i >> 7, c));
    }
    return s;
}

void decodeImage(benchmark::State& state, const std::vector<uint8_t>& file, bool jpeg)
{
    MemoryFile stream(file.data(), file.size());
    for (auto _ : state)
    {
        Image* image = jpeg ? loadJPEG("bench.jpg", stream, false) : loadBMP("bench.bmp", stream, false);
        benchmark::DoNotOptimize(image);
        if (!image)
        {
            state.SkipWithError("decode failed");
            break;
        }
        image->release();
    }
    state.SetItemsProcessed(state.iterations() * SIDE * SIDE);
}

void BM_loadBMP(benchmark::State& state)
{
    static const std::vector<uint8_t> file = makeBmp();
    decodeImage(state, file, false);
}

void BM_loadJPEG_baseline(benchmark::State& state)
{
    static const std::vector<uint8_t> file = makeJpeg(false);
    decodeImage(state, file, true);
}

void BM_loadJPEG_progressive(benchmark::State& state)
{
    static const std::vector<uint8_t> file = makeJpeg(true);
    decodeImage(state, file, true);
}

void BM_readPCX(benchmark::State& state)
{
    static const std::vector<uint8_t> file = makePcx();
    MemoryFile stream(file.data(), file.size());
    for (auto _ : state)
    {
        PcxImage image;
        if (!image.read(stream, "bench.pcx"))
        {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(image.pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * SIDE * SIDE);
}

void BM_loadTGA_rle(benchmark::State& state)
{
    static const std::vector<uint8_t> file = makeTga();
    MemoryFile stream(file.data(), file.size());
    for (auto _ : state)
    {
        auto image = loadTGA(stream, "bench.tga");
        if (!image)
        {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(image->pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * SIDE * SIDE);
}
}

BENCHMARK(BM_loadBMP)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_loadJPEG_baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_loadJPEG_progressive)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_readPCX)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_loadTGA_rle)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
