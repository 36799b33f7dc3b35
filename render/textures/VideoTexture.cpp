#include "render/textures/VideoTexture.h"

#include "foundation/File.h"
#include "foundation/Log.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Surface.h"
#include "platform/media/MediaInput.h"
#include "render/Engine.h"
#include "render/textures/SequenceTexture.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <string>
#include <thread>

namespace
{
// Pictures decoded ahead of the one shown.
constexpr size_t kAhead = 4;
// A frame this far past what is decoded is reached by seeking, not by
// decoding every picture on the way (at least this many frames, or two
// seconds of them).
constexpr int64_t kSeekAheadFrames = 32;
// The longest the main thread waits for one picture. Decoding a picture
// takes milliseconds; this only keeps a stuck decoder from stopping the
// program.
constexpr std::chrono::seconds kWaitLimit{5};

// Reads a `File` that stays open for as long as the callbacks live.
media::InputCallbacks fileInput(std::shared_ptr<File> file)
{
    media::InputCallbacks callbacks;
    callbacks.read = [file](uint8_t* to, int count) { return int(file->read(to, uint32_t(std::max(count, 0)))); };
    callbacks.seek = [file](int64_t position) {
        return position >= 0 && position <= int64_t(file->size) && file->seek(uint32_t(position));
    };
    callbacks.size = [file] { return int64_t(file->size); };
    return callbacks;
}
}

// The decoder thread of one video and the pictures it hands over. The
// thread alone touches the decoder (and through it the file); the main
// thread takes finished pictures out of the queue. A seek starts a new
// generation: pictures of older ones are dropped.
class VideoTexture::Decoder
{
public:
    explicit Decoder(std::unique_ptr<media::VideoDecoder> video)
        : m_video(std::move(video)), m_rate(m_video->frameRate()), m_count(m_video->frameCount())
    {
        m_thread = std::thread([this] { run(); });
    }

    ~Decoder()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    int64_t count() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_count;
    }

    // Decoding has reached the end of the video, so `count` is what the
    // video has rather than what its file declared.
    bool endKnown() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_endKnown;
    }

    // Puts the picture shown at frame n into `current` (handing the old
    // one's buffer back for reuse) and the first frame it stands for into
    // `shownFrom`. False when the picture did not come in time.
    bool pictureFor(int64_t n, media::VideoFrame& current, int64_t& shownFrom)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        const int64_t reached = m_lastDecoded >= 0 ? m_lastDecoded : m_target;
        const bool backwards = current.number >= 0 ? n < shownFrom : n < m_target;
        const bool farAhead = !m_ended && n > reached + std::max<int64_t>(kSeekAheadFrames, int64_t(2 * m_rate));
        if (backwards || farAhead)
            requestSeek(n);
        const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
        for (;;)
        {
            bool took = false;
            while (!m_queue.empty() && (m_fresh || m_queue.front().number <= n))
            {
                m_spare.push_back(std::move(current));
                current = std::move(m_queue.front());
                m_queue.pop_front();
                shownFrom = m_fresh ? std::min(current.number, m_target) : current.number;
                m_fresh = false;
                took = true;
            }
            if (took)
                m_wake.notify_one();
            // The next picture starts after n, nothing more comes, or the
            // current picture is frame n itself: the current one is right.
            if (!m_queue.empty() || (m_ended && m_seekTo < 0) || (!m_fresh && current.number == n))
                return true;
            if (m_ready.wait_until(lock, deadline) == std::cv_status::timeout)
                return false;
        }
    }

private:
    // With the lock held.
    void requestSeek(int64_t n)
    {
        m_seekTo = n;
        m_target = n;
        ++m_generation;
        m_ended = false;
        m_lastDecoded = -1;
        m_fresh = true;
        for (auto& frame : m_queue)
            m_spare.push_back(std::move(frame));
        m_queue.clear();
        m_wake.notify_one();
    }

    media::VideoFrame takeSpare()
    {
        if (m_spare.empty())
            return {};
        media::VideoFrame frame = std::move(m_spare.back());
        m_spare.pop_back();
        return frame;
    }

    void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_stopping)
        {
            if (m_seekTo >= 0)
            {
                const int64_t target = m_seekTo;
                const uint64_t generation = m_generation;
                m_seekTo = -1;
                lock.unlock();
                const bool moved = m_video->seek(target);
                lock.lock();
                if (!moved && generation == m_generation)
                {
                    m_ended = true;
                    m_ready.notify_all();
                }
                continue;
            }
            if (m_ended || m_queue.size() >= kAhead)
            {
                m_wake.wait(lock);
                continue;
            }
            media::VideoFrame frame = takeSpare();
            const uint64_t generation = m_generation;
            lock.unlock();
            const bool decoded = m_video->read(frame);
            lock.lock();
            if (generation != m_generation)
            {
                m_spare.push_back(std::move(frame));
                continue;
            }
            if (decoded)
            {
                m_lastDecoded = frame.number;
                m_queue.push_back(std::move(frame));
            }
            else
            {
                m_spare.push_back(std::move(frame));
                m_ended = true;
                // What decodes is what the video has, whatever the file declared.
                if (m_lastDecoded >= 0)
                {
                    m_count = m_lastDecoded + 1;
                    m_endKnown = true;
                }
            }
            m_ready.notify_all();
        }
    }

    std::unique_ptr<media::VideoDecoder> m_video;
    const double m_rate;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;   // the thread waits here for room or a seek
    std::condition_variable m_ready;  // the main thread waits here for pictures
    std::deque<media::VideoFrame> m_queue;
    std::vector<media::VideoFrame> m_spare;
    int64_t m_count;
    bool m_endKnown = false;
    int64_t m_seekTo = -1;       // a seek for the thread to make
    int64_t m_target = 0;        // where the pictures of this generation start
    uint64_t m_generation = 0;
    int64_t m_lastDecoded = -1;  // in this generation
    bool m_ended = false;        // nothing comes in this generation beyond the queue
    bool m_fresh = true;         // no picture of this generation taken yet
    bool m_stopping = false;
    std::thread m_thread;
};

VideoTexture::VideoTexture(Engine* engine) : Texture(engine, TEXTURE_STAGED | TEXTURE_MIPMAPPED)
{
    loopMode = SequenceTexture::LOOP_HOLD;
    m_uploaded.assign(textures.size(), 0);
}

VideoTexture::VideoTexture(const VideoTexture& other) : Texture(other), m_fileName(other.m_fileName)
{
    if (other.m_files)
        m_files.reset(other.m_files->clone());
    m_uploaded.assign(textures.size(), 0);
    if (other.m_decoder)
        load();
}

VideoTexture::~VideoTexture()
{
    stop();
}

Texture* VideoTexture::clone() const
{
    return new VideoTexture(*this);
}

bool VideoTexture::open(const char* fileName, File& file)
{
    stop();
    name = fileName ? fileName : "";
    m_fileName = name;
    m_files.reset(file.clone());
    return fileName && m_files && m_files->exists(fileName);
}

void VideoTexture::stop()
{
    m_decoder.reset();
    releaseTextures();
    m_uploaded.assign(textures.size(), 0);
    m_current = {};
    m_shownFrom = -1;
    m_wanted = -1;
    m_rate = 0.0;
}

void VideoTexture::load()
{
    stop();
    std::string error = "the file cannot be opened";
    std::shared_ptr<File> stream(m_files && !m_fileName.empty() ? m_files->clone() : nullptr);
    std::unique_ptr<media::VideoDecoder> video;
    if (stream && stream->exists(m_fileName.c_str()) && stream->open(m_fileName.c_str()))
    {
        auto input = media::MediaInput::open(fileInput(stream), m_fileName, &error);
        if (input)
            video = media::VideoDecoder::open(std::move(input), &error);
    }
    if (!video)
    {
        logStream << "Video \"" << m_fileName << "\" cannot be played: " << error << "\n";
        logStream.flush();
        return;
    }
    width = video->width();
    height = video->height();
    depth = 1;
    levels = 1;
    format = gfx::FMT_A8R8G8B8;
    pool = gfx::POOL_MANAGED;
    m_rate = video->frameRate();
    frameRate = float(m_rate);
    m_decoder = std::make_unique<Decoder>(std::move(video));
}

int64_t VideoTexture::frameCount() const
{
    return m_decoder ? m_decoder->count() : 0;
}

int64_t VideoTexture::frameAt(double seconds) const
{
    if (m_rate <= 0.0 || !(seconds >= 0.0))
        return -1;
    const uint32_t f = uint32_t(SequenceTexture::frameNumber(m_rate, seconds));
    const int64_t count = std::min<int64_t>(frameCount(), std::numeric_limits<uint32_t>::max());
    // Past the count the file declares, before decoding has found the end:
    // a file with gaps in its timestamps declares fewer frames than it
    // spans, so decoding finds where it really ends.
    if (count <= 0 || (f >= count && !m_decoder->endKnown()))
        return f;
    const uint32_t n = SequenceTexture::loopFrame(f, uint32_t(count), loopMode);
    return n < count ? int64_t(n) : -1;
}

bool VideoTexture::takePicture(int64_t n)
{
    const int64_t before = m_current.number;
    const bool settled = m_decoder->pictureFor(n, m_current, m_shownFrom);
    if (m_current.number != before)
        ++m_serial;
    return settled;
}

gfx::Texture* VideoTexture::deviceTexture(size_t index)
{
    const size_t devices = engine ? engine->devices.size() : 0;
    if (textures.size() < devices)
    {
        textures.resize(devices, nullptr);
        baseTextures.resize(devices, nullptr);
    }
    m_uploaded.resize(textures.size(), 0);
    if (index >= textures.size())
        return nullptr;
    if (!textures[index])
    {
        gfx::Device* d = device(index);
        gfx::Texture* t = nullptr;
        if (!d || gfx::failed(d->createTexture(uint32_t(width), uint32_t(height), 1, 0, gfx::FMT_A8R8G8B8,
                                               gfx::POOL_MANAGED, &t)))
            return nullptr;
        textures[index] = t;
        baseTextures[index] = t;
        m_uploaded[index] = 0;
    }
    return textures[index];
}

gfx::BaseTexture* VideoTexture::getTexture(double t)
{
    saturation.get(t);
    brightness.get(t);
    contrast.get(t);
    if (!m_decoder || !engine || engine->currentDevice < 0)
        return nullptr;
    int64_t n = frameAt(engine->textureClock);
    if (n < 0)
        return nullptr;
    if (n != m_wanted && takePicture(n))
        m_wanted = n;
    // Asking past the declared end may have found the real end, which the
    // loop rules then apply to.
    const int64_t settled = frameAt(engine->textureClock);
    if (settled != n && settled >= 0 && takePicture(settled))
        m_wanted = n = settled;
    if (m_current.number < 0)
        return nullptr;
    const size_t index = size_t(engine->currentDevice);
    gfx::Texture* texture = deviceTexture(index);
    if (!texture)
        return nullptr;
    if (m_uploaded[index] != m_serial)
    {
        texture->writeImage(0, 0, m_current.bgra.data());
        m_uploaded[index] = m_serial;
    }
    return texture;
}

gfx::Surface* VideoTexture::getSurface()
{
    gfx::Texture* t = getPrimaryTexture();
    gfx::Surface* surface = nullptr;
    if (!t || gfx::failed(t->getSurfaceLevel(0, &surface)))
        return nullptr;
    return surface;
}
