// Sequence files (.fseq) read back by a reader written here from the format's public
// description, not from glowgrid's writer: every frame equals the --dump of the same
// run through the layout, uncompressed and in zstd blocks; an hour stays within the
// format's limits; a recording cut short is still a whole file; the layout comes from
// the file name or from a config file's outputs.
#include "outputs/levels.h"
#include "recorder/sequence_file.h"
#include "support/child_process.h"

#include <gtest/gtest.h>

#include <zstd.h>

#include <signal.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using bytes = std::vector<std::uint8_t>;

// A version 2 sequence file as its description lays it out, little-endian throughout:
// "PSEQ"; at 4 the offset of the channel data (16 bits); 6 minor and 7 major version; 8
// the offset of the first variable header; 10 channels per frame and 14 frames (32
// bits); 18 the step time in ms; 20 the compression (low 4 bits: 0 none, 1 zstd, 2 zlib;
// high 4 bits the block count's bits 8 to 11); 21 the block count's low 8 bits; 22 the
// sparse ranges; 24 a 64-bit id. From 32: the block index (first frame and length, 32
// bits each), the sparse ranges (6 bytes each), the variable headers (length with these
// 4 bytes, 2-letter code, text with a closing zero) up to the channel data, padded.
// Compressed, the data is the blocks one after the other, each a whole number of frames.
struct sequence {
    std::size_t file_size = 0;
    unsigned data_offset = 0, variables_offset = 0, minor = 0, major = 0;
    std::uint32_t channels = 0, frame_count = 0;
    int step_ms = 0, compression = -1, sparse_ranges = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> blocks; // (first frame, length)
    std::map<std::string, std::string> variables;
    std::vector<bytes> frames;
};

std::uint64_t le(const bytes& d, std::size_t at, int count) {
    std::uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | d.at(at + static_cast<std::size_t>(i));
    return value;
}

bytes read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One block's frames, decompressed as a stream (a zstd frame need not say its size).
bytes unpack(const std::uint8_t* packed, std::size_t length) {
    bytes out;
    ZSTD_DStream* stream = ZSTD_createDStream();
    ZSTD_inBuffer in{packed, length, 0};
    std::vector<std::uint8_t> chunk(ZSTD_DStreamOutSize());
    while (in.pos < in.size) {
        ZSTD_outBuffer piece{chunk.data(), chunk.size(), 0};
        const std::size_t result = ZSTD_decompressStream(stream, &piece, &in);
        if (ZSTD_isError(result) != 0) {
            ZSTD_freeDStream(stream);
            throw std::runtime_error(std::string("zstd: ") + ZSTD_getErrorName(result));
        }
        out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(piece.pos));
    }
    ZSTD_freeDStream(stream);
    return out;
}

sequence read_sequence(const std::string& path) {
    const bytes d = read_bytes(path);
    sequence s;
    s.file_size = d.size();
    if (d.size() < 32 || std::string(d.begin(), d.begin() + 4) != "PSEQ") throw std::runtime_error("not PSEQ");
    s.data_offset = static_cast<unsigned>(le(d, 4, 2));
    s.minor = d[6];
    s.major = d[7];
    s.variables_offset = static_cast<unsigned>(le(d, 8, 2));
    s.channels = static_cast<std::uint32_t>(le(d, 10, 4));
    s.frame_count = static_cast<std::uint32_t>(le(d, 14, 4));
    s.step_ms = d[18];
    s.compression = d[20] & 0x0f;
    const std::size_t block_count = (static_cast<std::size_t>(d[20] & 0xf0) << 4) | d[21];
    s.sparse_ranges = d[22];
    std::size_t at = 32;
    for (std::size_t b = 0; b < (s.compression == 0 ? 0 : block_count); ++b, at += 8)
        s.blocks.emplace_back(static_cast<std::uint32_t>(le(d, at, 4)), static_cast<std::uint32_t>(le(d, at + 4, 4)));
    at += 6 * static_cast<std::size_t>(s.sparse_ranges);
    if (at != s.variables_offset) throw std::runtime_error("the variable headers are not where the header says");
    while (at + 4 <= s.data_offset) {
        const std::size_t length = le(d, at, 2);
        if (length < 4) break;
        std::string text(d.begin() + static_cast<std::ptrdiff_t>(at + 4), d.begin() + static_cast<std::ptrdiff_t>(at + length));
        if (!text.empty() && text.back() == '\0') text.pop_back();
        s.variables[std::string(d.begin() + static_cast<std::ptrdiff_t>(at + 2), d.begin() + static_cast<std::ptrdiff_t>(at + 4))] = text;
        at += length;
    }
    if (s.data_offset < at || s.data_offset - at >= 4) throw std::runtime_error("padding before the data is not 0..3 bytes");
    bytes data;
    if (s.compression == 0) {
        data.assign(d.begin() + s.data_offset, d.end());
    } else if (s.compression == 1) {
        std::size_t start = s.data_offset;
        for (const auto& [first_frame, length] : s.blocks) {
            if (length == 0) continue;
            if (s.channels == 0 || first_frame != data.size() / s.channels)
                throw std::runtime_error("a block does not start at the frame its index names");
            const bytes frames = unpack(d.data() + start, length);
            if (frames.size() % s.channels != 0) throw std::runtime_error("a block of part of a frame");
            data.insert(data.end(), frames.begin(), frames.end());
            start += length;
        }
        if (start != d.size()) throw std::runtime_error("the blocks do not end where the file does");
    } else {
        throw std::runtime_error("compression " + std::to_string(s.compression));
    }
    if (data.size() != static_cast<std::size_t>(s.channels) * s.frame_count)
        throw std::runtime_error("the data is not channels x frames");
    for (std::size_t f = 0; f < s.frame_count; ++f)
        s.frames.emplace_back(data.begin() + static_cast<std::ptrdiff_t>(f * s.channels),
                              data.begin() + static_cast<std::ptrdiff_t>((f + 1) * s.channels));
    return s;
}

// The channels a network output with these parameters sends for a panel: the map, the
// curve and the colour worked out directly, each level's values once (a panel has 64).
class expected_channels {
public:
    explicit expected_channels(const std::string& parameters) {
        glowgrid::output_settings s;
        std::string why;
        if (!glowgrid::parse_output_url("e131://board?" + parameters, s, why)) throw std::runtime_error(why);
        map_ = glowgrid::wiring_from_settings(s.wiring);
        channels_ = static_cast<std::size_t>(s.channels);
        for (std::size_t level = 0; level < levels_.size(); ++level) {
            const double exact = 255.0 * std::pow(static_cast<double>(level) / 63.0, s.gamma) * s.brightness / 100.0;
            for (std::size_t slot = 0; slot < 3; ++slot)
                levels_[level][slot] = static_cast<std::uint8_t>(
                    std::lround(channels_ == 1 ? exact : exact * (s.colour[s.channel_order[slot]] / 255.0)));
        }
    }

    bytes operator()(const std::uint8_t* panel) const {
        bytes values(static_cast<std::size_t>(map_.led_count) * channels_, 0);
        for (std::size_t i = 0; i < 576; ++i) {
            const auto led = static_cast<std::size_t>(map_.led[i]);
            for (std::size_t slot = 0; slot < channels_; ++slot) values[channels_ * led + slot] = levels_[panel[i]][slot];
        }
        return values;
    }

private:
    glowgrid::wiring_map map_;
    std::size_t channels_ = 3;
    std::array<std::array<std::uint8_t, 3>, 64> levels_{};
};

class sequence_files : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(folder_); }
    void TearDown() override { fs::remove_all(folder_); }

    std::string file(const std::string& name) const { return (folder_ / name).string(); }

    // glowgrid in the run directory; its status, standard error in `said`.
    int glowgrid(std::vector<std::string> args) {
        args.insert(args.begin(), GLOWGRID_PATH);
        test_support::spawn_options o;
        o.working_directory = SHOW_RUN_DIR;
        o.stderr_file = file("stderr");
        const auto status = test_support::run(args, o, 300s).status;
        const bytes text = read_bytes(file("stderr"));
        said.assign(text.begin(), text.end());
        return status.value_or(-1);
    }

    // Every frame of the sequence is the dump's panel of that tick through the layouts'
    // channels, one layout after the other.
    void expect_frames_as_dumped(const sequence& s, const std::string& dump, const std::vector<std::string>& layouts) {
        const bytes panels = read_bytes(dump);
        ASSERT_EQ(panels.size(), 576u * s.frame_count);
        const std::vector<expected_channels> expected_of(layouts.begin(), layouts.end());
        for (std::size_t f = 0; f < s.frame_count; ++f) {
            bytes expected;
            for (const expected_channels& layout : expected_of) {
                const bytes part = layout(panels.data() + 576 * f);
                expected.insert(expected.end(), part.begin(), part.end());
            }
            ASSERT_EQ(s.frames[f], expected) << "frame " << f;
        }
    }

    std::string said;

private:
    fs::path folder_ = fs::temp_directory_path() / ("glowgrid-sequence-" + std::to_string(getpid()));
};

TEST_F(sequence_files, every_frame_is_the_dumps_through_the_layout_plain_and_compressed) {
    const struct {
        const char* parameters;
        int compression;
    } cases[] = {
        {"tiles=3x3&zigzag=yes&order=grb&colour=ff8000", 1},
        {"tiles=3x3&zigzag=yes&order=grb&colour=ff8000&compression=none", 0},
        {"channels=1&rotate=90&gamma=2.2&brightness=60&compression=zstd", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parameters);
        const std::string name = file("show.fseq");
        ASSERT_EQ(glowgrid({"--record", name + "?" + c.parameters, "--dump", file("dump"), "--seconds", "20"}), 0)
            << said;
        const sequence s = read_sequence(name);
        EXPECT_EQ(s.major, 2u);
        EXPECT_EQ(s.minor, 0u);
        EXPECT_EQ(s.compression, c.compression);
        EXPECT_EQ(s.step_ms, 43);
        EXPECT_EQ(s.frame_count, 476u); // 20 s of 42 ms ticks
        EXPECT_EQ(s.sparse_ranges, 0);
        EXPECT_EQ(s.variables.at("mf"), "");
        EXPECT_TRUE(s.variables.at("sp").starts_with("glowgrid ")) << s.variables.at("sp");
        std::string layout = c.parameters;
        layout = layout.substr(0, layout.find("&compression"));
        expect_frames_as_dumped(s, file("dump"), {layout});
    }
}

// An hour is 85,714 ticks: in at most 255 blocks, with every offset and count inside
// its field; the frames still the dump's. The defaults lay out 576 red LEDs.
TEST_F(sequence_files, an_hour_stays_within_the_formats_limits) {
    const std::string name = file("hour.fseq");
    ASSERT_EQ(glowgrid({"--record", name, "--dump", file("dump"), "--seconds", "3600"}), 0) << said;
    const sequence s = read_sequence(name);
    EXPECT_EQ(s.frame_count, 85714u);
    EXPECT_EQ(s.channels, 1728u);
    EXPECT_EQ(s.compression, 1);
    EXPECT_LE(s.blocks.size(), 255u);
    EXPECT_GE(s.blocks.size(), 200u); // blocks no longer than the hour needs
    EXPECT_LT(s.data_offset, 65536u);
    for (const auto& [first_frame, length] : s.blocks) EXPECT_GT(length, 0u) << "block at frame " << first_frame;
    expect_frames_as_dumped(s, file("dump"), {""});
}

// Cut short (Ctrl-C), a recording has fewer blocks than it planned: the file holds just
// those, its index naming each where it lies.
TEST_F(sequence_files, a_sequence_cut_short_is_a_whole_file_of_the_frames_it_got) {
    for (const bool compressed : {true, false}) {
        glowgrid::sequence_file writer;
        glowgrid::sequence_format format;
        format.channel_count = 1728;
        format.planned_frames = 100000;
        format.compressed = compressed;
        format.producer = "test";
        std::string why;
        const std::string name = file("short.fseq");
        ASSERT_TRUE(writer.open(name, format, why)) << why;
        bytes frame(1728);
        for (int f = 0; f < 1000; ++f) {
            for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>((i * 7 + static_cast<std::size_t>(f)) % 251);
            ASSERT_TRUE(writer.add(frame, why)) << why;
        }
        ASSERT_TRUE(writer.finish(why)) << why;
        const sequence s = read_sequence(name);
        ASSERT_EQ(s.frame_count, 1000u) << compressed;
        EXPECT_EQ(s.frames[999], frame) << compressed;
        EXPECT_EQ(s.blocks.size(), compressed ? 3u : 0u); // 393 frames a block for 100,000 planned
        EXPECT_EQ(s.variables.at("sp"), "test");
    }

    // glowgrid recording a day, stopped by Ctrl-C once it has written some blocks.
    test_support::spawn_options o;
    o.working_directory = SHOW_RUN_DIR;
    o.stderr_file = file("stderr");
    const std::string name = file("day.fseq");
    test_support::child recording =
        test_support::spawn({GLOWGRID_PATH, "--record", name, "--dump", file("dump"), "--seconds", "86400"}, o);
    const std::string partial = file(".day.fseq.partial-" + std::to_string(recording.pid));
    const auto until = std::chrono::steady_clock::now() + 120s;
    const auto written = [&] {
        std::error_code missing;
        const auto size = fs::file_size(partial, missing);
        return !missing && size >= 1u << 20;
    };
    while (!written() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(written());
    kill(recording.pid, SIGINT);
    ASSERT_EQ(test_support::wait_for(recording, 120s), 130);
    const sequence s = read_sequence(name);
    EXPECT_GT(s.frame_count, 0u);
    EXPECT_LT(s.frame_count, 2057143u);
    EXPECT_LT(s.blocks.size(), 255u);
    expect_frames_as_dumped(s, file("dump"), {""});
}

// The layout from a config file's outputs: each network output's channels in turn (the
// raw one has none), as its [[output]] table wires and drives them.
TEST_F(sequence_files, a_config_files_outputs_lay_out_the_channels_one_after_another) {
    std::ofstream(file("board.toml")) << "[[output]]\nurl = \"e131://192.0.2.1\"\ntiles = \"3x3\"\nzigzag = true\n"
                                         "[[output]]\nurl = \"raw:-\"\n"
                                         "[[output]]\nurl = \"artnet://192.0.2.2\"\nchannels = 1\nbrightness = 50\n";
    const std::string name = file("config.fseq");
    ASSERT_EQ(glowgrid({"--config", file("board.toml"), "--record", name, "--dump", file("dump"), "--seconds", "5"}), 0)
        << said;
    const sequence s = read_sequence(name);
    EXPECT_EQ(s.channels, 1728u + 576u);
    expect_frames_as_dumped(s, file("dump"), {"tiles=3x3&zigzag=yes", "channels=1&brightness=50"});

    // Parameters on the file name win over the file's outputs.
    ASSERT_EQ(glowgrid({"--config", file("board.toml"), "--record", name + "?channels=1", "--dump", file("dump"),
                        "--seconds", "5"}),
              0)
        << said;
    EXPECT_EQ(read_sequence(name).channels, 576u);
}

TEST_F(sequence_files, a_bad_sequence_is_refused_in_one_line_and_nothing_is_written) {
    std::ofstream(file("raw_only.toml")) << "[[output]]\nurl = \"raw:-\"\n";
    mkfifo(file("fifo.fseq").c_str(), 0600);
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string line;
    } cases[] = {
        {{"--record", file("a.fseq?universe=2")}, 2,
         "glowgrid: --record " + file("a.fseq") + ": parameter universe is not a sequence file's; allowed: first,"},
        {{"--record", file("a.fseq?compression=lz4")}, 2, "glowgrid: --record " + file("a.fseq") +
                                                              ": parameter compression is 'lz4'; allowed: zstd"},
        {{"--record", file("a.fseq?tiles=5x5")}, 2, "glowgrid: --record " + file("a.fseq") + ": parameter tiles is '5x5'"},
        {{"--record", file("a.fseq"), "--size", "64x64"}, 2, "glowgrid: --size is for pictures"},
        {{"--record", file("a.fseq"), "--config", file("raw_only.toml")}, 2,
         "glowgrid: " + file("raw_only.toml") + " has no network output for the sequence's channels to follow"},
        {{"--record", file("a.fseq?map=/no/such/map")}, 5, "glowgrid: parameter map: cannot read '/no/such/map'"},
        {{"--record", file("fifo.fseq"), "--seconds", "1"}, 5, "glowgrid: cannot record a sequence to "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(glowgrid(c.arguments), c.status) << c.line;
        EXPECT_TRUE(said.starts_with(c.line)) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_FALSE(fs::exists(file("a.fseq")));
    }
}

} // namespace
