// The archive tool's tests work in a folder of their own, removed after each test:
// fixture files are written there, and the built imagepak runs with its standard error
// kept there.
#pragma once

#include "host_io/output_file.h"
#include "support/child_process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace imagepak::test {

class scratch_folder : public ::testing::Test {
public:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  (std::string(::testing::UnitTest::GetInstance()->current_test_suite()->name()) + "-" +
                   std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string path(const std::string& name) const { return (folder_ / name).string(); }

    // Writes a fixture file, its folders included; a failure fails the test.
    void put(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        std::filesystem::create_directories((folder_ / name).parent_path());
        std::string why;
        ASSERT_TRUE(glowgrid::write_whole_file(path(name), bytes, why)) << why;
    }
    void put_text(const std::string& name, const std::string& text) const {
        put(name, std::vector<std::uint8_t>(text.begin(), text.end()));
    }

    struct outcome {
        std::optional<int> status; // none when it had to be killed
        std::string out, err;
    };
    // Runs the built imagepak with `args`.
    outcome imagepak(std::vector<std::string> args) const {
        args.insert(args.begin(), IMAGEPAK_PATH);
        test_support::spawn_options options;
        options.stderr_file = path("stderr.txt");
        const test_support::run_result r = test_support::run(args, options, std::chrono::seconds(30));
        std::ifstream err(path("stderr.txt"));
        return {r.status, r.out, std::string(std::istreambuf_iterator<char>(err), {})};
    }

    std::filesystem::path folder_;
};

} // namespace imagepak::test
