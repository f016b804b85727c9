#include "schedule/OrderedWork.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// What the threads share, under one lock.
struct Shared {
    std::mutex lock;
    std::condition_variable startable;  // a worker may start another item, or must end
    std::condition_variable finished;   // an item is done
    std::vector<char> done;             // not vector<bool>: its bit references are shared between neighbours
    std::size_t next = 0;               // the first item not started
    std::size_t prefix = 0;             // the first item not done
    std::size_t handed = 0;             // the first item not handed back
    bool stopping = false;
    Clock::time_point headSince;  // when the run waiting to go back began to wait
};

}  // namespace

std::size_t OrderedWork::runHere(std::size_t count, const Plan& plan, const Work& work, const HandBack& handBack,
                                 const Tick& tick, const Stopped& stopped) {
    const std::size_t gather = std::clamp<std::size_t>(plan.gather, 1, std::max<std::size_t>(plan.ahead, 1));
    std::size_t handed = 0;
    std::size_t next = 0;
    Clock::time_point headSince;
    while (next < count && !stopped()) {
        work(next++);
        if (next - handed == 1) headSince = Clock::now();
        const bool enough = next - handed >= gather || next == count;
        if (enough || Clock::now() - headSince >= plan.patience) {
            handBack(handed, next);
            handed = next;
        }
        tick();
    }
    if (handed < next) handBack(handed, next);
    return next;
}

std::size_t OrderedWork::run(std::size_t count, const Plan& plan, const Work& work, const HandBack& handBack,
                             const Tick& tick, const Stopped& stopped) {
    const std::size_t workers = std::min(plan.workers, count);
    if (workers <= 1) return runHere(count, plan, work, handBack, tick, stopped);
    const std::size_t ahead = std::max(plan.ahead, workers);
    const std::size_t gather = std::clamp<std::size_t>(plan.gather, 1, ahead);

    Shared shared;
    shared.done.assign(count, 0);
    auto worker = [&] {
        std::unique_lock hold(shared.lock);
        for (;;) {
            shared.startable.wait(
                hold, [&] { return shared.stopping || shared.next == count || shared.next < shared.handed + ahead; });
            if (shared.stopping || shared.next == count) return;
            const std::size_t item = shared.next++;
            hold.unlock();
            work(item);
            hold.lock();
            shared.done[item] = 1;
            const std::size_t before = shared.prefix;
            while (shared.prefix < count && shared.done[shared.prefix]) ++shared.prefix;
            if (before == shared.handed && shared.prefix > before) shared.headSince = Clock::now();
            shared.finished.notify_one();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(workers);
    for (std::size_t index = 0; index < workers; ++index) {
        std::thread thread = plan.threads->start(worker);
        // The system starts no more: the next start would fail as well.
        if (!thread.joinable()) break;
        threads.push_back(std::move(thread));
    }
    if (threads.empty()) return runHere(count, plan, work, handBack, tick, stopped);

    std::unique_lock hold(shared.lock);
    while (shared.handed < count && !stopped()) {
        const std::size_t waiting = shared.prefix - shared.handed;
        const bool due = shared.prefix == count || waiting >= gather ||
                         (waiting > 0 && Clock::now() - shared.headSince >= plan.patience);
        if (due) {
            const std::size_t from = shared.handed;
            const std::size_t to = shared.prefix;
            hold.unlock();
            handBack(from, to);
            hold.lock();
            shared.handed = to;
            // The next run waits from now on, if it is there already.
            shared.headSince = Clock::now();
            shared.startable.notify_all();
            continue;
        }
        shared.finished.wait_for(hold, plan.tick);
        hold.unlock();
        tick();
        hold.lock();
    }
    shared.stopping = true;
    shared.startable.notify_all();
    hold.unlock();
    for (std::thread& thread : threads) thread.join();
    // Every item started is done now: they go back up to the first one
    // never started.
    if (shared.handed < shared.next) handBack(shared.handed, shared.next);
    return shared.next;
}
