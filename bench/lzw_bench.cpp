// lzw_decode against other decoders from Debian's libraries on the same original data,
// in MB/s of output: libtiff's LZW (one strip of a TIFF), zlib's inflate, zstd level 3,
// and memcpy of the output size as the ceiling. Two data sets: the shipped archive's
// data block (the animations) and a tar of /usr/include/linux made at start. Then the
// time of main_initialize with the shipped archive.
//
//   build/release/bench/lzw_bench   (runs from any folder)
//
// After the table it prints lzw_decode's speed as a multiple of libtiff's LZW and of
// zstd on each data set, next to the targets (4 x libtiff, 1.2 x zstd on the animations).
// With --benchmark_repetitions the medians are compared, and then the fastest
// repetitions of each decoder.
#include "archive/archive.h"
#include "archive/images.h"
#include "archive/lzw.h"
#include "imagepak/lzw_pack.h"
#include "runtime/little_endian.h"
#include "support/show_instance.h"

#include <benchmark/benchmark.h>
#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using bytes = std::vector<std::uint8_t>;

bytes read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One data set: the original bytes and the same bytes packed by every codec.
struct data_set {
    bytes original;
    bytes lzw;
    bytes zlib;
    bytes zstd;
    TIFF* tiff = nullptr; // one LZW strip, width x rows with rows x width >= size, open for reading
    std::uint32_t tiff_width = 0;
    std::uint32_t tiff_rows = 0;
};

void make_tiff(data_set& set, const std::filesystem::path& path) {
    set.tiff_width = 4096;
    set.tiff_rows = static_cast<std::uint32_t>((set.original.size() + set.tiff_width - 1) / set.tiff_width);
    bytes padded = set.original;
    padded.resize(std::size_t{set.tiff_width} * set.tiff_rows, 0);
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (tif == nullptr) throw std::runtime_error("cannot write " + path.string());
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, set.tiff_width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, set.tiff_rows);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, set.tiff_rows);
    if (TIFFWriteEncodedStrip(tif, 0, padded.data(), static_cast<tmsize_t>(padded.size())) < 0)
        throw std::runtime_error("libtiff cannot write the strip");
    TIFFClose(tif);
    // Read through the open handle from now on; the file itself goes at once, so that no
    // run leaves one behind.
    TIFFSetWarningHandler(nullptr);
    set.tiff = TIFFOpen(path.c_str(), "r");
    std::filesystem::remove(path);
    if (set.tiff == nullptr) throw std::runtime_error("cannot read back " + path.string());
}

data_set make_set(bytes original, const std::string& name) {
    data_set set;
    set.original = std::move(original);
    set.lzw = imagepak::lzw_pack(set.original);
    set.zlib.resize(compressBound(set.original.size()));
    uLongf zlib_size = set.zlib.size();
    compress2(set.zlib.data(), &zlib_size, set.original.data(), set.original.size(), Z_DEFAULT_COMPRESSION);
    set.zlib.resize(zlib_size);
    set.zstd.resize(ZSTD_compressBound(set.original.size()));
    set.zstd.resize(ZSTD_compress(set.zstd.data(), set.zstd.size(), set.original.data(), set.original.size(), 3));
    make_tiff(set, std::filesystem::temp_directory_path() / ("lzw-bench-" + std::to_string(getpid()) + name + ".tif"));
    return set;
}

// The data block of the archive the build wrote, decoded once.
data_set& animation_set() {
    static data_set set = [] {
        const bytes file = read_file(std::filesystem::path(SHOW_RUN_DIR) / "data/images.pak");
        const std::uint32_t d = show::read_u32_le(file, 0);
        const std::uint32_t s = show::read_u32_le(file, 4 + d);
        const std::uint32_t u = show::read_u32_le(file, 8 + d);
        bytes data(u);
        show::lzw_decode(std::span(file).subspan(12 + d, s), data);
        return make_set(std::move(data), "animation");
    }();
    return set;
}

// A tar of /usr/include/linux, made into a temporary file.
data_set& generic_set() {
    static data_set set = [] {
        const std::filesystem::path tar = std::filesystem::temp_directory_path() / ("lzw-bench-" + std::to_string(getpid()) + ".tar");
        const std::string command = "tar -cf '" + tar.string() + "' -C /usr/include linux 2>/dev/null";
        if (std::system(command.c_str()) != 0) throw std::runtime_error("tar of /usr/include/linux failed");
        bytes data = read_file(tar);
        std::filesystem::remove(tar);
        return make_set(std::move(data), "generic");
    }();
    return set;
}

void count_output(benchmark::State& state, const data_set& set, std::size_t packed_size) {
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(set.original.size()) / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
    state.counters["ratio"] = static_cast<double>(set.original.size()) / static_cast<double>(packed_size);
    state.SetLabel(std::to_string(set.original.size()) + " bytes");
}

void bm_lzw_decode(benchmark::State& state, data_set& (*which)()) {
    const data_set& set = which();
    bytes out(set.original.size());
    for (auto _ : state) {
        const show::lzw_result r = show::lzw_decode(set.lzw, out);
        benchmark::DoNotOptimize(r);
        benchmark::ClobberMemory();
    }
    if (out != set.original) state.SkipWithError("lzw_decode gave other bytes");
    count_output(state, set, set.lzw.size());
}

void bm_libtiff_lzw(benchmark::State& state, data_set& (*which)()) {
    const data_set& set = which();
    TIFF* const tif = set.tiff;
    bytes out(std::size_t{set.tiff_width} * set.tiff_rows);
    for (auto _ : state) {
        benchmark::DoNotOptimize(TIFFReadEncodedStrip(tif, 0, out.data(), static_cast<tmsize_t>(out.size())));
        benchmark::ClobberMemory();
    }
    const toff_t raw = TIFFGetStrileByteCount(tif, 0);
    if (!std::equal(set.original.begin(), set.original.end(), out.begin())) state.SkipWithError("libtiff differs");
    count_output(state, set, raw);
}

void bm_zlib_inflate(benchmark::State& state, data_set& (*which)()) {
    const data_set& set = which();
    bytes out(set.original.size());
    for (auto _ : state) {
        uLongf size = out.size();
        benchmark::DoNotOptimize(uncompress(out.data(), &size, set.zlib.data(), set.zlib.size()));
        benchmark::ClobberMemory();
    }
    if (out != set.original) state.SkipWithError("zlib differs");
    count_output(state, set, set.zlib.size());
}

void bm_zstd_decompress(benchmark::State& state, data_set& (*which)()) {
    const data_set& set = which();
    bytes out(set.original.size());
    ZSTD_DCtx* context = ZSTD_createDCtx();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            ZSTD_decompressDCtx(context, out.data(), out.size(), set.zstd.data(), set.zstd.size()));
        benchmark::ClobberMemory();
    }
    ZSTD_freeDCtx(context);
    if (out != set.original) state.SkipWithError("zstd differs");
    count_output(state, set, set.zstd.size());
}

void bm_memcpy(benchmark::State& state, data_set& (*which)()) {
    const data_set& set = which();
    bytes out(set.original.size());
    for (auto _ : state) {
        std::memcpy(out.data(), set.original.data(), out.size());
        benchmark::ClobberMemory();
    }
    count_output(state, set, set.original.size());
}

// The fastest repetition as well as the median: on a shared machine it is the one
// least disturbed by other work.
double fastest(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }

#define DECODER(function, set) BENCHMARK_CAPTURE(function, set, &set##_set)->ComputeStatistics("min", fastest)
DECODER(bm_lzw_decode, animation);
DECODER(bm_libtiff_lzw, animation);
DECODER(bm_zlib_inflate, animation);
DECODER(bm_zstd_decompress, animation);
DECODER(bm_memcpy, animation);
DECODER(bm_lzw_decode, generic);
DECODER(bm_libtiff_lzw, generic);
DECODER(bm_zlib_inflate, generic);
DECODER(bm_zstd_decompress, generic);
DECODER(bm_memcpy, generic);

// The whole of main_initialize in a freshly loaded copy of libshowcore.so, in the run
// directory where data/images.pak lies: fonts, archive, preparation, script stack.
void bm_main_initialize(benchmark::State& state) {
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(SHOW_RUN_DIR);
    for (auto _ : state) {
        state.PauseTiming();
        {
            test_support::show_instance show;
            state.ResumeTiming();
            show.initialize();
            state.PauseTiming();
            show.destroy();
        }
        state.ResumeTiming();
    }
    std::filesystem::current_path(previous);
}
BENCHMARK(bm_main_initialize)->Unit(benchmark::kMicrosecond)->Iterations(200);

// Loading and preparing the shipped archive alone, in this process.
void bm_archive_load_and_prepare(benchmark::State& state) {
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(SHOW_RUN_DIR);
    for (auto _ : state) {
        show::archive_load();
        show::prepare_images();
        show::release_images();
        show::archive_release();
    }
    std::filesystem::current_path(previous);
}
BENCHMARK(bm_archive_load_and_prepare)->Unit(benchmark::kMicrosecond);

// The console table, and then the speed ratios of the decoders run side by side.
class ratio_reporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal.
    ratio_reporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "min")
                min_times_[run.run_name.str()] = run.GetAdjustedRealTime();
            if (run.run_type == Run::RT_Aggregate && !median) continue;
            const auto rate = run.counters.find("MB/s");
            if (rate == run.counters.end()) continue;
            const std::string name = run.run_name.str();
            if (median || !medians_.contains(name)) rates_[name] = rate->second.value;
            if (median) {
                medians_.insert(name);
                median_times_[name] = run.GetAdjustedRealTime();
            }
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const char* set : {"animation", "generic"}) {
            const bool targets = std::string(set) == "animation";
            for (const bool best : {false, true}) {
                // All decoders give the same bytes, so a repetition's speed is the median
                // speed times the median time over its own time.
                const auto rate = [&](const char* codec) {
                    const std::string name = std::string(codec) + "/" + set;
                    const auto found = rates_.find(name);
                    if (found == rates_.end()) return 0.0;
                    if (!best) return found->second;
                    const auto fastest = min_times_.find(name);
                    return fastest == min_times_.end() || fastest->second <= 0
                               ? 0.0
                               : found->second * median_times_[name] / fastest->second;
                };
                const double lzw = rate("bm_lzw_decode");
                if (lzw == 0 || rate("bm_libtiff_lzw") == 0 || rate("bm_zstd_decompress") == 0) continue;
                std::printf("lzw_decode on %-9s %7.0f MB/s: %.2f x libtiff's LZW%s, %.2f x zstd%s, %.2f x zlib%s\n", set,
                            lzw, lzw / rate("bm_libtiff_lzw"), targets ? " (target 4)" : "",
                            lzw / rate("bm_zstd_decompress"), targets ? " (target 1.2)" : "",
                            lzw / rate("bm_zlib_inflate"), best ? "  (fastest repetitions)" : "");
            }
        }
    }

private:
    std::map<std::string, double> rates_; // the median where there are repetitions
    std::map<std::string, double> median_times_;
    std::map<std::string, double> min_times_; // the fastest repetition's
    std::set<std::string> medians_;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
