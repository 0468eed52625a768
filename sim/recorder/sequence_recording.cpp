/*
 * Records each stepped frame of the player as one frame of a sequence file. Opening loads the
 * wiring of every layout and sizes one shared buffer to the sum of their channels; each frame then
 * fills that buffer layout by layout and passes it to the file. A write that fails while a frame
 * is consumed has no return path, so its message is kept and handed out when the caller asks about
 * health.
 */
#include "recorder/sequence_recording.h"

#include "outputs/levels.h"
#include "outputs/wiring.h"
#include "recorder/sequence_file.h"

#include <vector>

namespace glowgrid {
namespace {

class sequence_recording final : public recording_output {
public:
    bool open(const std::string& file, const sequence_settings& settings, std::int64_t ticks,
              const std::string& producer, std::string& why) {
        std::vector<output_settings> layouts = settings.layouts;
        if (layouts.empty()) layouts.emplace_back();
        std::size_t channels = 0;
        for (const output_settings& s : layouts) {
            wiring_map wiring;
            if (!load_wiring(s.wiring, wiring, why)) return false;
            layouts_.push_back(make_channel_layout(s, wiring));
            channels += static_cast<std::size_t>(layouts_.back().channel_count());
        }
        // Sized once, as consume cuts its slices from this length: layouts of 300 and 150 channels
        // give 450 bytes, the second starting at 300.
        values_.assign(channels, 0);
        sequence_format format;
        format.channel_count = static_cast<std::uint32_t>(channels);
        format.planned_frames = static_cast<std::uint32_t>(ticks);
        format.step_ms = sequence_step_ms;
        format.compressed = settings.compressed;
        format.producer = producer;
        // Opened last, so a map that cannot be read ends the attempt before an output file is
        // begun.
        return file_.open(file, format, why);
    }

    void consume(const frame& shown) override {
        // Only a step of the player makes a frame, which keeps one sequence frame per tick. After
        // a failure nothing more is added, so the first message stays.
        if (!shown.stepped || !why_.empty()) return;
        std::size_t at = 0;
        for (const channel_layout& layout : layouts_) {
            const auto count = static_cast<std::size_t>(layout.channel_count());
            panel_to_channels(layout, shown.panel, std::span<std::uint8_t>(values_).subspan(at, count));
            at += count;
        }
        // A non-empty why_ is also the failure flag, so a failure without a message must be given
        // one or healthy would still return true.
        if (!file_.add(values_, why_) && why_.empty()) why_ = "cannot write the sequence";
    }

    bool healthy(std::string& why) const override {
        if (why_.empty()) return true;
        why = why_;
        return false;
    }

    bool finish(std::string& why) override { return file_.finish(why); }
    void abandon() override { file_.abandon(); }

private:
    std::vector<channel_layout> layouts_;
    std::vector<std::uint8_t> values_; // one frame: every layout's channels in turn
    sequence_file file_;
    std::string why_; // the first failure to write
};

} // namespace

std::unique_ptr<recording_output> open_sequence_recording(const std::string& file, const sequence_settings& settings,
                                                          std::int64_t ticks, const std::string& producer,
                                                          std::string& why) {
    auto recording = std::make_unique<sequence_recording>();
    if (!recording->open(file, settings, ticks, producer, why)) return nullptr;
    return recording;
}

} // namespace glowgrid
