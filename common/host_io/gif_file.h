// Writing animated GIFs through giflib: a screen with one palette that loops for ever,
// then frame after frame, each a rectangle of palette indices shown for its delay. The
// bytes go to the caller's sink as giflib makes them, so a GIF of any length costs no
// more memory than its largest frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

struct GifFileType;

namespace glowgrid {

struct gif_colour {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
};

class gif_writer {
public:
    // Takes the GIF's next bytes; false, with the reason in a few words, when it cannot.
    using byte_sink = std::function<bool(std::span<const std::uint8_t> bytes, std::string& why)>;

    gif_writer() = default;
    gif_writer(const gif_writer&) = delete;
    gif_writer& operator=(const gif_writer&) = delete;
    ~gif_writer() { abandon(); }

    // Starts a GIF of width × height that loops for ever, `palette` (2, 4, 8 ... 256
    // colours) its one colour map. Failures here and below give `why` as "at <where>:
    // <reason>", for the caller to say what it was writing.
    bool open(byte_sink sink, int width, int height, std::span<const gif_colour> palette, std::string& why);

    // Adds a frame: the rectangle at `left`, `top` of width × height indices, its row r
    // starting at pixels[r * stride], shown for `delay` centiseconds (0 to 65535) over
    // what the frame before left.
    bool add_frame(int left, int top, int width, int height, int delay, std::span<const std::uint8_t> pixels,
                   std::size_t stride, std::string& why);

    // Writes the GIF's end; after it, or after any failure, the writer holds nothing.
    bool finish(std::string& why);

    // Drops an unfinished GIF; what reached the sink stays there. Harmless when none is open.
    void abandon();

private:
    // giflib's output function: hands the bytes to sink_.
    static int to_sink(GifFileType* gif, const unsigned char* bytes, int length);
    bool failed(const std::string& where, int code, std::string& why);

    GifFileType* gif_ = nullptr; // giflib's state while a GIF is open
    byte_sink sink_;
    std::string sink_why_; // why the sink refused bytes, the first time it did
    int frames_ = 0;       // frames added so far, to name the one that failed
};

} // namespace glowgrid
