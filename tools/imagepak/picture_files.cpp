#include "picture_files.h"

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

struct gif_closer {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

std::string gif_error(int code) {
    const char* text = GifErrorString(code);
    return text != nullptr ? text : "unknown giflib error " + std::to_string(code);
}

int write_to_vector(GifFileType* gif, const GifByteType* bytes, int length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + length);
    return length;
}

} // namespace

std::uint8_t level_of(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    const int luminance = (299 * r + 587 * g + 114 * b + 500) / 1000;
    const int over_black = (luminance * a + 127) / 255;
    return static_cast<std::uint8_t>((over_black * max_level + 127) / 255);
}

animation read_png_strip(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0)
        throw input_error(path + ": not a readable PNG (" + image.message + ")");
    if (image.width != frame_side || image.height == 0 || image.height % frame_side != 0) {
        const std::string size = std::to_string(image.width) + " x " + std::to_string(image.height);
        png_image_free(&image);
        throw input_error(path + ": PNG is " + size +
                          "; a strip of 24 x 24 frames is 24 wide and a multiple of 24 high");
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) == 0)
        throw input_error(path + ": PNG cannot be decoded (" + image.message + ")");
    animation result;
    result.levels.resize(rgba.size() / 4);
    for (std::size_t i = 0; i < result.levels.size(); ++i)
        result.levels[i] = level_of(rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2], rgba[4 * i + 3]);
    return result;
}

animation read_gif(const std::string& path) {
    int error = 0;
    std::unique_ptr<GifFileType, gif_closer> gif(DGifOpenFileName(path.c_str(), &error));
    if (!gif) throw input_error(path + ": not a readable GIF (" + gif_error(error) + ")");
    if (DGifSlurp(gif.get()) != GIF_OK) throw input_error(path + ": GIF cannot be decoded (" + gif_error(gif->Error) + ")");
    if (gif->SWidth != static_cast<int>(frame_side) || gif->SHeight != static_cast<int>(frame_side))
        throw input_error(path + ": GIF is " + std::to_string(gif->SWidth) + " x " + std::to_string(gif->SHeight) +
                          "; frames are 24 x 24");
    if (gif->ImageCount < 1) throw input_error(path + ": GIF has no frames");

    animation result;
    std::array<std::uint8_t, frame_pixels> canvas{};
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& frame = gif->SavedImages[i];
        const GifImageDesc& desc = frame.ImageDesc;
        const ColorMapObject* colours = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
        if (colours == nullptr) throw input_error(path + ": GIF frame " + std::to_string(i + 1) + " has no colour map");
        GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
        DGifSavedExtensionToGCB(gif.get(), i, &control);

        const auto before = canvas;
        for (int y = 0; y < desc.Height; ++y) {
            for (int x = 0; x < desc.Width; ++x) {
                const int index = frame.RasterBits[y * desc.Width + x];
                const int cx = desc.Left + x;
                const int cy = desc.Top + y;
                if (index == control.TransparentColor || cx >= static_cast<int>(frame_side) ||
                    cy >= static_cast<int>(frame_side))
                    continue;
                if (index >= colours->ColorCount)
                    throw input_error(path + ": GIF frame " + std::to_string(i + 1) + " uses colour " +
                                      std::to_string(index) + " of a map of " + std::to_string(colours->ColorCount));
                const GifColorType& c = colours->Colors[index];
                canvas[cy * frame_side + cx] = level_of(c.Red, c.Green, c.Blue, 255);
            }
        }
        const int ticks = std::max(1, (control.DelayTime * 10 + tick_ms / 2) / tick_ms);
        for (int t = 0; t < ticks; ++t) result.levels.insert(result.levels.end(), canvas.begin(), canvas.end());

        if (control.DisposalMode == DISPOSE_BACKGROUND) {
            for (int y = desc.Top; y < std::min<int>(desc.Top + desc.Height, frame_side); ++y)
                for (int x = desc.Left; x < std::min<int>(desc.Left + desc.Width, frame_side); ++x)
                    canvas[y * frame_side + x] = 0;
        } else if (control.DisposalMode == DISPOSE_PREVIOUS) {
            canvas = before;
        }
    }
    return result;
}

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
    int error = 0;
    GifFileType* gif = EGifOpen(&out, &write_to_vector, &error);
    if (gif == nullptr) throw input_error("GIF cannot be written (" + gif_error(error) + ")");
    const auto fail = [&](const char* what) {
        const int code = gif->Error;
        EGifCloseFile(gif, &error);
        throw input_error(std::string("GIF cannot be written: ") + what + " (" + gif_error(code) + ")");
    };
    ColorMapObject* greys = GifMakeMapObject(max_level + 1, nullptr);
    for (int v = 0; v <= max_level; ++v) {
        const std::uint8_t g = grey_of(static_cast<std::uint8_t>(v));
        greys->Colors[v] = {g, g, g};
    }
    EGifSetGifVersion(gif, true);
    const bool screen_ok = EGifPutScreenDesc(gif, frame_side, frame_side, 8, 0, greys) == GIF_OK;
    GifFreeMapObject(greys);
    if (!screen_ok) fail("screen");
    // Loop forever, as the show does.
    const GifByteType loop[3] = {1, 0, 0};
    if (EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
        EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") != GIF_OK || EGifPutExtensionBlock(gif, 3, loop) != GIF_OK ||
        EGifPutExtensionTrailer(gif) != GIF_OK)
        fail("loop extension");

    const std::size_t count = frames.frame_count();
    // The longest run one frame may stand for: its delay must fit 16 bits of centiseconds.
    const std::size_t longest_run = (longest_gif_delay * 10 - 5) / tick_ms;
    for (std::size_t f = 0; f < count;) {
        const std::uint8_t* const first = frames.levels.data() + f * frame_pixels;
        const std::size_t run = equal_run(frames, f, longest_run);
        GraphicsControlBlock control{DISPOSE_DO_NOT, false, static_cast<int>((run * tick_ms + 5) / 10),
                                     NO_TRANSPARENT_COLOR};
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) != GIF_OK) fail("frame delay");
        if (EGifPutImageDesc(gif, 0, 0, frame_side, frame_side, false, nullptr) != GIF_OK) fail("frame");
        std::array<GifPixelType, frame_side> line{};
        for (std::uint32_t y = 0; y < frame_side; ++y) {
            for (std::uint32_t x = 0; x < frame_side; ++x) line[x] = std::min(first[y * frame_side + x], max_level);
            if (EGifPutLine(gif, line.data(), frame_side) != GIF_OK) fail("pixels");
        }
        f += run;
    }
    if (EGifCloseFile(gif, &error) != GIF_OK) throw input_error("GIF cannot be written (" + gif_error(error) + ")");
    return out;
}

} // namespace imagepak
