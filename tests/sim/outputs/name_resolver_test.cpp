// name_resolver with lookups of the test's own: a lookup that hangs holds up neither
// the resolver's owner nor its end, and a name is followed as it fails, appears and
// moves, on periods short enough for a test.
#include "outputs/name_resolver.h"

#include "support/poll.h"

#include <gtest/gtest.h>

#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>

namespace glowgrid {
namespace {

using namespace std::chrono_literals;

socket_address v4(std::uint32_t host, int port) {
    socket_address a;
    auto* in = reinterpret_cast<sockaddr_in*>(&a.storage);
    in->sin_family = AF_INET;
    in->sin_port = htons(static_cast<std::uint16_t>(port));
    in->sin_addr.s_addr = htonl(host);
    a.length = sizeof(sockaddr_in);
    return a;
}

// A lookup that hangs until the test lets it go, as one does whose name server never
// answers. Shared with the lookup thread, which may outlive the resolver.
struct hanging_lookup {
    std::mutex mutex;
    std::condition_variable changed;
    bool let_go = false;
    std::atomic<int> entered{0};
    std::atomic<int> returned{0};
};

TEST(name_resolver, a_lookup_that_hangs_holds_up_neither_the_owner_nor_its_end) {
    const auto hang = std::make_shared<hanging_lookup>();
    auto resolver = std::make_unique<name_resolver>(
        "board.test", 4048, resolve_timing{}, [hang](const std::string&, int, std::string& error) {
            ++hang->entered;
            std::unique_lock lock(hang->mutex);
            hang->changed.wait(lock, [&] { return hang->let_go; });
            ++hang->returned;
            error = "Temporary failure in name resolution";
            return std::optional<socket_address>();
        });
    ASSERT_TRUE(test_support::poll_until([&] { return hang->entered == 1; }));
    // While it hangs: nothing resolved yet, and the sender is not held up.
    std::optional<socket_address> latest;
    std::string error;
    EXPECT_TRUE(resolver->try_take(latest, error));
    EXPECT_FALSE(latest);
    EXPECT_EQ(resolver->generation(), 0u);
    // The owner lets go of it while the lookup still hangs.
    auto ended = std::async(std::launch::async, [&] { resolver.reset(); });
    const bool prompt = ended.wait_for(30s) == std::future_status::ready;
    EXPECT_TRUE(prompt) << "the resolver's end waited for its lookup";
    EXPECT_EQ(hang->returned, 0);
    // The lookup returns later, into nothing, and is not made again.
    {
        std::lock_guard hold(hang->mutex);
        hang->let_go = true;
    }
    hang->changed.notify_all();
    ended.wait();
    ASSERT_TRUE(test_support::poll_until([&] { return hang->returned == 1; }));
    EXPECT_EQ(hang->entered, 1);
}

// The lookups are let through one at a time, so each result can be looked at: a failure
// is looked up again after the retry period, an address after the other one, and only
// a change moves the generation on (a failure while nothing resolved yet counts, so the
// sender says it again).
TEST(name_resolver, a_name_is_followed_as_it_fails_appears_and_moves) {
    struct gate {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<std::optional<socket_address>> answers;
        std::size_t allowed = 0; // lookups the test has let through
        std::size_t made = 0;    // lookups that have returned
    };
    const auto steps = std::make_shared<gate>();
    steps->answers = {std::nullopt, std::nullopt, v4(0x7f000002, 4048), v4(0x7f000002, 4048), v4(0x7f000003, 4048)};
    name_resolver resolver("board.test", 4048, resolve_timing{5ms, 2ms},
                           [steps](const std::string& host, int port, std::string& error) {
                               EXPECT_EQ(host, "board.test");
                               EXPECT_EQ(port, 4048);
                               std::unique_lock lock(steps->mutex);
                               steps->changed.wait(lock, [&] {
                                   return steps->allowed > steps->made || steps->made == steps->answers.size();
                               });
                               if (steps->made == steps->answers.size()) {
                                   error = "done";
                                   return std::optional<socket_address>();
                               }
                               const auto answer = steps->answers[steps->made++];
                               if (!answer) error = "Name or service not known";
                               steps->changed.notify_all();
                               return answer;
                           });
    const struct {
        std::uint64_t generation;
        std::optional<socket_address> address;
        std::string error;
    } expected[] = {
        {1, std::nullopt, "Name or service not known"},
        {2, std::nullopt, "Name or service not known"},
        {3, v4(0x7f000002, 4048), ""},
        {3, v4(0x7f000002, 4048), ""},
        {4, v4(0x7f000003, 4048), ""},
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        {
            std::lock_guard hold(steps->mutex);
            ++steps->allowed;
        }
        steps->changed.notify_all();
        // The lookup has returned and the resolver has taken its result in.
        std::optional<socket_address> latest;
        std::string error;
        ASSERT_TRUE(test_support::poll_until([&] {
            std::lock_guard hold(steps->mutex);
            return steps->made == i + 1;
        }, 30s));
        ASSERT_TRUE(test_support::poll_until([&] {
            return resolver.generation() == expected[i].generation && resolver.try_take(latest, error);
        }, 30s)) << resolver.generation();
        EXPECT_EQ(latest, expected[i].address);
        EXPECT_EQ(error, expected[i].error);
    }
    // Let the thread finish its lookups, so it ends with the test.
    {
        std::lock_guard hold(steps->mutex);
        steps->allowed = steps->answers.size();
    }
    steps->changed.notify_all();
}

} // namespace
} // namespace glowgrid
