/*
 * Streams an animated GIF through giflib to a callback. open() sends the screen, palette and loop
 * mark, add_frame() one picture at a time, and finish() the end, in that order. giflib hands its
 * output to to_sink(), which finds the writer through UserData. A failing step goes through
 * failed(), which words the reason and closes the GIF, so open() must come before more frames.
 */
#include "host_io/gif_file.h"

#include <gif_lib.h>

namespace glowgrid {
namespace {

// giflib's words for its error code, when it gave one.
std::string gif_error(int code) {
    const char* text = code != 0 ? GifErrorString(code) : nullptr;
    return text != nullptr ? text : "no reason given";
}

} // namespace

void gif_writer::abandon() {
    if (gif_ == nullptr) return;
    int ignored = 0;
    // Closing makes giflib send its end byte, so the sink may be called from here, and so from the
    // destructor: what it refers to must still be alive.
    EGifCloseFile(gif_, &ignored);
    gif_ = nullptr;
}

int gif_writer::to_sink(GifFileType* gif, const unsigned char* bytes, int length) {
    auto* writer = static_cast<gif_writer*>(gif->UserData);
    std::string why;
    if (writer->sink_({bytes, static_cast<std::size_t>(length)}, why)) return length;
    // giflib reports a refused write only by its own code, so the sink's first reason is kept for
    // failed().
    if (writer->sink_why_.empty()) writer->sink_why_ = why.empty() ? "the bytes could not be written" : why;
    return 0;
}

bool gif_writer::open(byte_sink sink, int width, int height, std::span<const gif_colour> palette, std::string& why) {
    sink_ = std::move(sink);
    sink_why_.clear();
    frames_ = 0;
    int error = 0;
    gif_ = EGifOpen(this, &to_sink, &error);
    if (gif_ == nullptr) return failed("its start", error, why);
    ColorMapObject* colours = GifMakeMapObject(static_cast<int>(palette.size()), nullptr);
    if (colours == nullptr) return failed("its palette", D_GIF_ERR_NOT_ENOUGH_MEM, why);
    for (std::size_t i = 0; i < palette.size(); ++i)
        colours->Colors[i] = {palette[i].red, palette[i].green, palette[i].blue};
    EGifSetGifVersion(gif_, true);
    const bool screen_written = EGifPutScreenDesc(gif_, width, height, 8, 0, colours) == GIF_OK;
    // giflib keeps its own copy of the map, so this one is freed whether or not the write
    // succeeded.
    GifFreeMapObject(colours);
    if (!screen_written) return failed("its screen", gif_->Error, why);
    // Loop for ever, as the show does.
    const GifByteType loop[3] = {1, 0, 0};
    if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
        EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0") != GIF_OK || EGifPutExtensionBlock(gif_, 3, loop) != GIF_OK ||
        EGifPutExtensionTrailer(gif_) != GIF_OK)
        return failed("its loop", gif_->Error, why);
    return true;
}

bool gif_writer::add_frame(int left, int top, int width, int height, int delay, std::span<const std::uint8_t> pixels,
                           std::size_t stride, std::string& why) {
    const std::string where = "frame " + std::to_string(frames_ + 1);
    GraphicsControlBlock control{DISPOSE_DO_NOT, false, delay, NO_TRANSPARENT_COLOR};
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, extension) != GIF_OK ||
        EGifPutImageDesc(gif_, left, top, width, height, false, nullptr) != GIF_OK)
        return failed(where, gif_->Error, why);
    // Rows advance by stride, not width, so a rectangle can be taken from a wider picture: with
    // stride 400, row 3 starts at index 1200.
    for (int y = 0; y < height; ++y) {
        // giflib takes the row as writable but only reads it.
        auto* row = const_cast<GifPixelType*>(pixels.data() + static_cast<std::size_t>(y) * stride);
        if (EGifPutLine(gif_, row, width) != GIF_OK) return failed(where, gif_->Error, why);
    }
    ++frames_;
    return true;
}

bool gif_writer::finish(std::string& why) {
    int error = 0;
    // giflib does not check the write of the GIF's last byte: the sink's word counts too.
    const bool closed = EGifCloseFile(gif_, &error) == GIF_OK && sink_why_.empty();
    // The close has freed giflib's state; cleared here, the pointer is not closed again by
    // abandon() inside failed().
    gif_ = nullptr;
    if (!closed) return failed("its end", error, why);
    return true;
}

bool gif_writer::failed(const std::string& where, int code, std::string& why) {
    // Worded before abandon(), whose close may call the sink again and set sink_why_.
    why = "at " + where + ": " + (!sink_why_.empty() ? sink_why_ : gif_error(code));
    abandon();
    return false;
}

} // namespace glowgrid
