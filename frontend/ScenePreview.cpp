/*
 * Pulls the preview range, frame rate and camera names out of a scene without building the scene
 * itself. The file reader checks the archive in steps, unpacks the scene entry into memory and
 * hands its bytes to the scanner, which walks them token by token. Tokens are views into that
 * text, so whatever is kept must be copied or converted before the buffer goes. Turning frames
 * into seconds waits until the times are asked for.
 */
#include "frontend/ScenePreview.h"

#include "foundation/ArchiveFile.h"
#include "foundation/ByteBuffer.h"
#include "foundation/CLocale.h"
#include "foundation/DiskFile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <strings.h>

namespace
{
// The next token of `text` from `pos`, or false at the end.
bool nextToken(std::string_view text, size_t& pos, std::string_view& token)
{
    // The cast keeps bytes above 127 from turning negative and passing for blanks where char is
    // signed.
    while (pos < text.size() && static_cast<unsigned char>(text[pos]) <= 32)
        ++pos;
    if (pos >= text.size())
        return false;
    if (text[pos] == '"')
    {
        // A missing closing quote makes the token run to the end of the text. An empty pair of
        // quotes still counts as a token, so the result is true with an empty `token`.
        const size_t close = text.find('"', pos + 1);
        const size_t end = close == std::string_view::npos ? text.size() : close;
        token = text.substr(pos + 1, end - pos - 1);
        pos = close == std::string_view::npos ? end : end + 1;
        return true;
    }
    const size_t start = pos;
    while (pos < text.size() && static_cast<unsigned char>(text[pos]) > 32)
        ++pos;
    token = text.substr(start, pos - start);
    return true;
}

bool is(std::string_view token, const char* key)
{
    // The view is not null-terminated, so the lengths must match before the bytes are compared.
    const size_t n = std::char_traits<char>::length(key);
    return token.size() == n && strncasecmp(token.data(), key, n) == 0;
}

double toNumber(std::string_view token)
{
    // Scene files write numbers with a point, whatever the locale.
    const std::string s(token);
    // Must stay alive until strtod has run. Text that does not start with a number gives 0.
    CLocale c;
    return std::strtod(s.c_str(), nullptr);
}

int32_t wholeSeconds(double frames, double fps)
{
    // For example, 260 frames at 25 per second are 10.4 seconds and give 10. The negated test
    // below also sends NaN to 0, and the cap is applied before the cast so that a huge value still
    // fits.
    const double seconds = std::trunc(frames * (1.0 / fps));
    if (!(seconds >= 0.0))
        return 0;
    return int32_t(std::min(seconds, 86399.0));
}
}

ScenePreview scanScenePreview(std::string_view text)
{
    ScenePreview preview;
    size_t pos = 0;
    std::string_view token;
    while (nextToken(text, pos, token))
    {
        // A key takes whatever token follows as its value, even one that spells another key; a key
        // at the very end changes nothing.
        double* target = nullptr;
        if (is(token, "PreviewFirstFrame"))
            target = &preview.firstFrame;
        else if (is(token, "PreviewLastFrame"))
            target = &preview.lastFrame;
        else if (is(token, "FramesPerSecond"))
            target = &preview.framesPerSecond;
        else if (is(token, "CameraName"))
        {
            if (nextToken(text, pos, token))
                preview.cameras.emplace_back(token);
            continue;
        }
        if (target && nextToken(text, pos, token))
            *target = toNumber(token);
    }
    return preview;
}

bool ScenePreview::videoTimes(int32_t& start, int32_t& end) const
{
    // The range divides by the frame rate: one that is no positive number counts as 1.
    const double fps = std::isfinite(framesPerSecond) && framesPerSecond > 0.0 ? framesPerSecond : 1.0;
    // Both ends are cut to whole seconds before they are compared: frames 10 and 20 at 25 per
    // second both become 0, so there is no range.
    const int32_t first = wholeSeconds(firstFrame, fps);
    const int32_t last = wholeSeconds(lastFrame, fps);
    if (last <= first)
        return false;
    start = first;
    end = last;
    return true;
}

ScenePreviewError readScenePreviewFile(const char* name, ScenePreview& preview)
{
    DiskFile disk;
    if (!name || !disk.exists(name))
        return ScenePreviewError::NotFound;
    DiskFile base;
    ArchiveFile archive(&base);
    // The low 16 bits hold the id and the next 8 the flag byte: 0x00015A51 is accepted, while
    // 0x00025A51 is Newer.
    if (!archive.openArchive(name) || (archive.versionWord & 0xFFFF) != SCENE_FILE_ID)
        return ScenePreviewError::NotScene;
    if ((archive.versionWord >> 16 & 0xFF) > SCENE_FILE_FLAGS)
        return ScenePreviewError::Newer;
    // Only the archive's own entry: a loose file of that name does not count.
    const std::string wanted = archiveEntryName(SCENE_FILE_SCENE);
    const auto entry = std::find_if(archive.entries.begin(), archive.entries.end(), [&](const ArchiveEntry& e) {
        return strcasecmp(e.name.c_str(), wanted.c_str()) == 0;
    });
    ByteBuffer text;
    if (entry == archive.entries.end() || !archive.unpack(*entry, text))
        return ScenePreviewError::Corrupt;
    // The caller's preview is replaced only here, so every error return leaves it as it was.
    preview = scanScenePreview(std::string_view(reinterpret_cast<const char*>(text.data), size_t(text.size)));
    return ScenePreviewError::None;
}
