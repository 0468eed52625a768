#include "outputs/fault_report.h"

#include <gtest/gtest.h>

namespace glowgrid {
namespace {

TEST(fault_report, a_lasting_fault_is_said_once_a_minute_and_its_end_once) {
    fault_report report;
    EXPECT_TRUE(report.failed(1000, "refused"));
    // Every tick fails for a while: quiet until a minute has passed.
    for (std::int64_t t = 1043; t < 61000; t += 43) EXPECT_FALSE(report.failed(t, "refused")) << t;
    EXPECT_TRUE(report.failed(61000, "refused"));
    // A send that goes through right after a failure is not yet a recovery: the next
    // asynchronous error may still come.
    EXPECT_FALSE(report.succeeded(61043));
    EXPECT_TRUE(report.in_fault());
    EXPECT_FALSE(report.succeeded(61000 + fault_report::recovery_ms - 1));
    EXPECT_TRUE(report.succeeded(61000 + fault_report::recovery_ms));
    EXPECT_FALSE(report.in_fault());
    EXPECT_FALSE(report.succeeded(70000)); // said once
}

TEST(fault_report, a_different_fault_is_said_at_once) {
    fault_report report;
    EXPECT_FALSE(report.succeeded(0));
    EXPECT_TRUE(report.failed(0, "cannot resolve"));
    EXPECT_FALSE(report.failed(100, "cannot resolve"));
    EXPECT_TRUE(report.failed(200, "refused"));
    EXPECT_EQ(report.fault(), "refused");
}

} // namespace
} // namespace glowgrid
