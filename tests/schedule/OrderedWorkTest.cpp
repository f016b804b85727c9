/*
 * Drives OrderedWork::run with work that ends out of order and checks what comes back. Each test
 * passes a plan, a callback that does one item, a callback that takes a finished range [from, to),
 * and a stop predicate. The work callback can run on several threads at once, so what it shares is
 * atomic or under a mutex. The hand-back callback fills plain variables, so the tests count on
 * hand-backs not overlapping. The checks after a run compare those records with the returned
 * number of items.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "schedule/OrderedWork.h"
#include "support/FailingThreadStarter.h"

namespace {

// Work whose items end out of order: every third one takes longer.
void uneven(std::size_t item) {
    // Item 0 still sleeps while 1 and 2 can be done, so with several workers a later item is often
    // ready before an earlier one.
    if (item % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
}

TEST(OrderedWork, HandsEveryItemBackOnceInOrderWhateverOrderItEndsIn) {
    for (const std::size_t workers : {std::size_t{1}, std::size_t{2}, std::size_t{8}}) {
        // Zero items must give no hand-back, 1 and 7 stay below the limit of 16 ahead, and 200
        // goes past it, so the limit comes into play.
        for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{200}}) {
            SCOPED_TRACE(std::to_string(workers) + " workers, " + std::to_string(count) + " items");
            OrderedWork::Plan plan;
            plan.workers = workers;
            plan.ahead = 16;
            plan.gather = 5;
            std::vector<std::atomic<bool>> done(count);
            std::atomic<std::size_t> started{0};
            std::atomic<std::size_t> handedBack{0};
            std::atomic<std::size_t> furthestAhead{0};
            std::size_t expectedFrom = 0;
            bool inOrder = true;
            bool allDoneWhenHanded = true;
            const std::size_t handed = OrderedWork::run(
                count, plan,
                [&](std::size_t item) {
                    const std::size_t ahead = ++started - handedBack.load();
                    std::size_t seen = furthestAhead.load();
                    // Raises the maximum without a lock: a failed exchange reloads `seen`, and the
                    // loop ends once the stored value is at least `ahead`.
                    while (ahead > seen && !furthestAhead.compare_exchange_weak(seen, ahead)) {
                    }
                    uneven(item);
                    // Set only after the wait, so a range handed back too early would still show
                    // false here.
                    done[item] = true;
                },
                [&](std::size_t from, std::size_t to) {
                    // A range must begin where the last one ended and hold at least one item:
                    // after [0, 5) only a range from 5 passes.
                    inOrder = inOrder && from == expectedFrom && to > from;
                    for (std::size_t item = from; item < to; ++item)
                        allDoneWhenHanded = allDoneWhenHanded && done[item];
                    expectedFrom = to;
                    handedBack = to;
                },
                [] {}, [] { return false; });
            EXPECT_EQ(handed, count);
            EXPECT_EQ(expectedFrom, count);
            EXPECT_TRUE(inOrder);
            EXPECT_TRUE(allDoneWhenHanded);
            EXPECT_LE(furthestAhead.load(), plan.ahead);
        }
    }
}

TEST(OrderedWork, StartsNothingOnceStoppedAndHandsBackWhatWasStarted) {
    for (const std::size_t workers : {std::size_t{1}, std::size_t{4}}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        OrderedWork::Plan plan;
        plan.workers = workers;
        std::atomic<bool> stop{false};
        std::mutex lock;
        std::vector<std::size_t> startedItems;
        std::vector<std::size_t> handedItems;
        const std::size_t handed = OrderedWork::run(
            1000, plan,
            [&](std::size_t item) {
                {
                    // The inner block frees the lock before the wait, so the workers still
                    // overlap.
                    const std::lock_guard hold(lock);
                    startedItems.push_back(item);
                }
                if (item == 20) stop = true;
                uneven(item);
            },
            [&](std::size_t from, std::size_t to) {
                for (std::size_t item = from; item < to; ++item) handedItems.push_back(item);
            },
            [] {}, [&] { return stop.load(); });
        // Workers record their starts in any order, so these are sorted; the handed items are not,
        // which makes the comparison check their order too.
        std::sort(startedItems.begin(), startedItems.end());
        EXPECT_EQ(handedItems, startedItems);
        EXPECT_EQ(handed, startedItems.size());
        // Item 20 was started, and ranges come back in order from 0, so at least items 0 to 20 are
        // handed back.
        EXPECT_GE(handed, 21U);
        EXPECT_LT(handed, 1000U);
    }
}

// Where the system starts fewer workers than planned (the first, the
// second, ... start fails, alone or with every start after it), those it
// started do the work, or the calling thread when it started none: every
// item is done once and handed back once, in order.
TEST(OrderedWork, DoesEveryItemWithTheWorkersTheSystemStarts) {
    constexpr std::size_t count = 60;
    for (const bool andAfter : {false, true}) {
        // Has no end condition of its own; the check at the bottom leaves the loop.
        for (std::size_t failing = 1;; ++failing) {
            SCOPED_TRACE("start " + std::to_string(failing) + (andAfter ? " and after" : "") + " fails");
            FailingThreadStarter threads(failing, andAfter);
            OrderedWork::Plan plan;
            plan.workers = 4;
            plan.ahead = 16;
            plan.gather = 5;
            plan.threads = &threads;
            std::vector<std::atomic<int>> doneTimes(count);
            std::vector<std::size_t> handedItems;
            const std::size_t handed = OrderedWork::run(
                count, plan,
                [&](std::size_t item) {
                    uneven(item);
                    ++doneTimes[item];
                },
                [&](std::size_t from, std::size_t to) {
                    for (std::size_t item = from; item < to; ++item) {
                        // Checked at hand-back: 0 would mean the item came back before it was
                        // done, 2 that it was done twice.
                        EXPECT_EQ(doneTimes[item], 1) << item;
                        handedItems.push_back(item);
                    }
                },
                [] {}, [] { return false; });
            EXPECT_EQ(handed, count);
            std::vector<std::size_t> everyItem(count);
            for (std::size_t item = 0; item < count; ++item) everyItem[item] = item;
            EXPECT_EQ(handedItems, everyItem);
            // The run never reached the failing start, so all its starts have had their turn: if
            // runs ask for four, the pass with 5 is the last.
            if (threads.asked() < failing) break;
        }
    }
}

}  // namespace
