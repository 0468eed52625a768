/*
 * Converts between picture files and animations whose pixels are levels 0..63. Both readers check
 * dimensions before decoding pixels and bring colours down through the same luminance mapping.
 * Both writers spread the levels over greys chosen so that this mapping returns the original
 * level. The PNG side treats frames as one tall image, whereas the GIF side keeps a canvas from
 * frame to frame and turns delays into repeated frames and back. The overloads that take only a
 * path load the file and pass its bytes on.
 */
#include "picture_files.h"

#include "input_file.h"

#include "host_io/gif_file.h"

#include <gif_lib.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace imagepak {
namespace {

using show::tick_ms;
constexpr int longest_gif_delay = 65535; // centiseconds, the field's 16 bits

// The 0..255 grey that stands for a level in written files; level_of maps it back.
std::uint8_t grey_of(std::uint8_t level) { return static_cast<std::uint8_t>((level * 255 + 31) / max_level); }

// Lets the unique_ptr close the decoder on every way out, exceptions included. An error from
// closing is dropped, since by then the result or the exception is settled.
struct gif_closer {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

// giflib's words for an error code. It sets no code when the data simply ends or holds
// a record it does not know, and then has no words of its own.
std::string gif_error(int code) {
    const char* text = code != 0 ? GifErrorString(code) : nullptr;
    return text != nullptr ? text : "the data ends early or is malformed";
}

// The GIF file's bytes, handed to giflib as it asks for them.
struct gif_source {
    // A view only: the caller's buffer must outlive the decoder.
    std::span<const std::uint8_t> bytes;
    std::size_t at;
};

// The position never passes the end, so the subtraction cannot wrap. Near the end it returns less
// than was asked: with 2 bytes left and 5 wanted it copies 2, and the next call returns 0, which
// giflib takes as a failed read.
int read_from_span(GifFileType* gif, GifByteType* out, int length) {
    auto* source = static_cast<gif_source*>(gif->UserData);
    const std::size_t n = std::min(static_cast<std::size_t>(std::max(length, 0)), source->bytes.size() - source->at);
    std::memcpy(out, source->bytes.data() + source->at, n);
    source->at += n;
    return static_cast<int>(n);
}

} // namespace

// Each division first adds about half its divisor, to round to nearest. Opaque pure red gives
// luminance 76 and level 19; at alpha 128 the 76 drops to 38 and the level to 9. Level 1 is
// written as grey 4, which comes back here as 1.
std::uint8_t level_of(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    const int luminance = (299 * r + 587 * g + 114 * b + 500) / 1000;
    const int over_black = (luminance * a + 127) / 255;
    return static_cast<std::uint8_t>((over_black * max_level + 127) / 255);
}

animation read_png_strip(std::span<const std::uint8_t> file, const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // Reads the header only, so the size can be judged before memory is set aside for pixels.
    if (png_image_begin_read_from_memory(&image, file.data(), file.size()) == 0)
        throw input_error(path + ": not a readable PNG (" + image.message + ")");
    const std::string size = std::to_string(image.width) + " x " + std::to_string(image.height);
    // Zero height needs its own test because it passes the remainder test. 24 x 48 is two frames;
    // 24 x 30 is refused.
    if (image.width != frame_side || image.height == 0 || image.height % frame_side != 0) {
        // After a successful start libpng holds decoder state that an early exit must release. The
        // finishing call below releases it itself, whether it succeeds or fails.
        png_image_free(&image);
        throw input_error(path + ": PNG is " + size +
                          "; a strip of 24 x 24 frames is 24 wide and a multiple of 24 high");
    }
    if (image.height / frame_side > most_frames) {
        png_image_free(&image);
        throw input_error(path + ": PNG is " + size + ", " + std::to_string(image.height / frame_side) +
                          " frames; " + too_many_frames());
    }
    // libpng converts palette, grey and 16-bit files to four 8-bit channels. The format must be
    // set before the buffer size is worked out from it.
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) == 0)
        throw input_error(path + ": PNG cannot be decoded (" + image.message + ")");
    animation result;
    // Rows run from the top down, so the pixels already lie frame after frame and need no
    // reordering.
    result.levels.resize(rgba.size() / 4);
    for (std::size_t i = 0; i < result.levels.size(); ++i)
        result.levels[i] = level_of(rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2], rgba[4 * i + 3]);
    return result;
}

animation read_png_strip(const std::string& path) { return read_png_strip(read_input_file(path), path); }

animation read_gif(std::span<const std::uint8_t> file, const std::string& path) {
    // Declared before the decoder so that it is destroyed after it; the decoder keeps a pointer to
    // it.
    gif_source source{file, 0};
    int error = 0;
    std::unique_ptr<GifFileType, gif_closer> gif(DGifOpen(&source, &read_from_span, &error));
    if (!gif) throw input_error(path + ": not a readable GIF (" + gif_error(error) + ")");
    if (gif->SWidth != static_cast<int>(frame_side) || gif->SHeight != static_cast<int>(frame_side))
        throw input_error(path + ": GIF is " + std::to_string(gif->SWidth) + " x " + std::to_string(gif->SHeight) +
                          "; frames are 24 x 24");

    // Records are read one at a time rather than slurped whole: a frame costs one row of
    // memory however large its rectangle claims to be.
    animation result;
    // The picture as composed so far, starting black. It outlives each frame, because a later
    // frame may redraw only part of it.
    std::array<std::uint8_t, frame_pixels> canvas{};
    // Holds the settings from a graphics control extension until the next image uses them; these
    // defaults serve an image that has none.
    GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    int frames = 0;
    // Does not return, so the code after each call can count on success.
    const auto cannot_read = [&](const std::string& what) {
        throw input_error(path + ": GIF cannot be decoded: " + what + " (" + gif_error(gif->Error) + ")");
    };
    // Only the terminator record ends the loop; data that stops earlier raises an error instead of
    // giving a shortened animation.
    for (GifRecordType type = UNDEFINED_RECORD_TYPE; type != TERMINATE_RECORD_TYPE;) {
        const std::string where = "after frame " + std::to_string(frames);
        if (DGifGetRecordType(gif.get(), &type) != GIF_OK) cannot_read("the record " + where);
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif.get(), &code, &block) != GIF_OK) cannot_read("an extension " + where);
            // giflib hands over a block with its length in the first byte and the contents behind
            // it.
            if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr &&
                DGifExtensionToGCB(block[0], block + 1, &control) != GIF_OK)
                cannot_read("the frame timing " + where);
            // The remaining sub-blocks must be read up to the null that ends them, or the next
            // record type would be taken from the middle of this extension.
            while (block != nullptr)
                if (DGifGetExtensionNext(gif.get(), &block) != GIF_OK) cannot_read("an extension " + where);
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;
        ++frames;
        const std::string frame = "frame " + std::to_string(frames);
        if (DGifGetImageDesc(gif.get()) != GIF_OK) cannot_read("the header of " + frame);
        const GifImageDesc& desc = gif->Image;
        // A row at a time, so a frame far larger than the screen costs time, not memory.
        std::vector<GifPixelType> line(static_cast<std::size_t>(std::max(desc.Width, 0)));
        // A frame's own colour map takes precedence over the one shared by the file.
        const ColorMapObject* colours = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
        if (colours == nullptr) throw input_error(path + ": GIF " + frame + " has no colour map");

        // Saved before any drawing, for a frame that asks for the previous picture to be restored.
        const auto before = canvas;
        // An interlaced frame sends every 8th row from 0, every 8th from 4, every 4th from 2, every 2nd from 1.
        constexpr int pass_start[] = {0, 4, 2, 1};
        constexpr int pass_step[] = {8, 8, 4, 2};
        // For 24 rows the passes send 0, 8, 16, then 4, 12, 20, then 2, 6, 10 and so on, then the
        // odd rows, so each row comes once.
        const int passes = desc.Interlace ? 4 : 1;
        for (int pass = 0; pass < passes; ++pass) {
            for (int y = desc.Interlace ? pass_start[pass] : 0; y < desc.Height; y += desc.Interlace ? pass_step[pass] : 1) {
                // Rows outside the screen are read too, since the compressed rows can only be
                // taken in sequence.
                if (DGifGetLine(gif.get(), line.data(), desc.Width) != GIF_OK)
                    cannot_read("row " + std::to_string(y + 1) + " of " + frame);
                const int cy = desc.Top + y;
                for (int x = 0; x < desc.Width; ++x) {
                    const int index = line[static_cast<std::size_t>(x)];
                    const int cx = desc.Left + x;
                    // What lies beyond the screen is not shown.
                    if (index == control.TransparentColor || cx >= static_cast<int>(frame_side) ||
                        cy >= static_cast<int>(frame_side))
                        continue;
                    // Tested after transparency, so a transparent index may lie beyond the map.
                    if (index >= colours->ColorCount)
                        throw input_error(path + ": GIF " + frame + " uses colour " + std::to_string(index) +
                                          " of a map of " + std::to_string(colours->ColorCount));
                    const GifColorType& c = colours->Colors[index];
                    canvas[static_cast<std::size_t>(cy * static_cast<int>(frame_side) + cx)] =
                        level_of(c.Red, c.Green, c.Blue, 255);
                }
            }
        }
        // Centiseconds become milliseconds, then ticks to the nearest: a delay of 10 gives (100 +
        // 21) / 42 = 2. A delay of 0 would give none and is raised to 1.
        const std::size_t ticks = static_cast<std::size_t>(std::max(1, (control.DelayTime * 10 + tick_ms / 2) / tick_ms));
        // Checked before the copies are made: 600 frames of the longest delay are 9 million ticks.
        if (result.frame_count() + ticks > most_frames) throw input_error(path + ": at GIF " + frame + ": " + too_many_frames());
        // The copies must be taken before disposal, which changes the canvas for the next frame
        // only.
        for (std::size_t t = 0; t < ticks; ++t) result.levels.insert(result.levels.end(), canvas.begin(), canvas.end());

        if (control.DisposalMode == DISPOSE_BACKGROUND) {
            // Cleared to black, not to the file's background colour, and clipped to the screen: a
            // rectangle 10 wide at column 20 clears columns 20 to 23.
            for (int y = desc.Top; y < std::min<int>(desc.Top + desc.Height, frame_side); ++y)
                for (int x = desc.Left; x < std::min<int>(desc.Left + desc.Width, frame_side); ++x)
                    canvas[static_cast<std::size_t>(y * static_cast<int>(frame_side) + x)] = 0;
        } else if (control.DisposalMode == DISPOSE_PREVIOUS) {
            canvas = before;
        }
        // A frame's timing applies to that frame only.
        control = {DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    }
    if (frames == 0) throw input_error(path + ": GIF has no frames");
    return result;
}

animation read_gif(const std::string& path) { return read_gif(read_input_file(path), path); }

std::vector<std::uint8_t> png_strip_bytes(const animation& frames) {
    std::vector<std::uint8_t> grey(frames.levels.size());
    std::transform(frames.levels.begin(), frames.levels.end(), grey.begin(),
                   [](std::uint8_t v) { return grey_of(std::min(v, max_level)); });
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = frame_side;
    image.height = static_cast<png_uint_32>(frames.frame_count() * frame_side);
    image.format = PNG_FORMAT_GRAY;
    png_alloc_size_t size = 0;
    // Without a buffer libpng only reports the size needed; the second call, with the same pixels,
    // writes the file.
    if (png_image_write_to_memory(&image, nullptr, &size, 0, grey.data(), 0, nullptr) == 0)
        throw input_error(std::string("PNG cannot be written (") + image.message + ")");
    std::vector<std::uint8_t> out(size);
    if (png_image_write_to_memory(&image, out.data(), &size, 0, grey.data(), 0, nullptr) == 0)
        throw input_error(std::string("PNG cannot be written (") + image.message + ")");
    out.resize(size);
    return out;
}

std::vector<std::uint8_t> gif_bytes(const animation& frames) {
    std::vector<std::uint8_t> out;
    const auto to_vector = [&out](std::span<const std::uint8_t> bytes, std::string&) {
        out.insert(out.end(), bytes.begin(), bytes.end());
        return true;
    };
    // Palette entry v is the grey for level v, so pixels can be stored as their levels unchanged.
    std::array<glowgrid::gif_colour, max_level + 1> greys{};
    for (std::size_t v = 0; v < greys.size(); ++v) {
        const std::uint8_t g = grey_of(static_cast<std::uint8_t>(v));
        greys[v] = {g, g, g};
    }
    glowgrid::gif_writer gif;
    std::string why;
    if (!gif.open(to_vector, frame_side, frame_side, greys, why)) throw input_error("GIF cannot be written " + why);

    const std::size_t count = frames.frame_count();
    // The longest run one frame may stand for: its delay must fit 16 bits of centiseconds.
    const std::size_t longest_run = (longest_gif_delay * 10 - 5) / tick_ms;
    std::array<std::uint8_t, frame_pixels> indices{};
    for (std::size_t f = 0; f < count;) {
        const std::uint8_t* const first = frames.levels.data() + f * frame_pixels;
        // The loop moves on by this run, so it must be at least 1. Three ticks are 126 ms, written
        // as 13 centiseconds, which reads back as (130 + 21) / 42 = 3. Rounding shifts a delay by
        // at most 5 ms, well under half a tick.
        const std::size_t run = equal_run(frames, f, longest_run);
        for (std::size_t i = 0; i < frame_pixels; ++i) indices[i] = std::min(first[i], max_level);
        if (!gif.add_frame(0, 0, frame_side, frame_side, static_cast<int>((run * tick_ms + 5) / 10), indices, frame_side,
                           why))
            throw input_error("GIF cannot be written " + why);
        f += run;
    }
    if (!gif.finish(why)) throw input_error("GIF cannot be written " + why);
    return out;
}

} // namespace imagepak
