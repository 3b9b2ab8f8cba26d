/*
 * Turns a requested thread count of 0 into the usable core count before ThreadedExecutor, which
 * runs the workers, is constructed.
 */
#include "platform/runtime/ThreadPool.hpp"

#include <sched.h>

#include <thread>

namespace velmora {

namespace {
std::size_t defaultThreadCount(std::size_t requested) {
    return requested != 0 ? requested : ThreadPool::usableCoreCount();
}
} // namespace

std::size_t ThreadPool::usableCoreCount() {
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (::sched_getaffinity(0, sizeof(mask), &mask) == 0) {
        const int count = CPU_COUNT(&mask);
        if (count > 0) return static_cast<std::size_t>(count);
    }
    // Reached when the affinity call fails, as it can when the kernel's mask outgrows cpu_set_t;
    // an unknown count (0) becomes 2.
    const unsigned hardware = std::thread::hardware_concurrency();
    return hardware == 0 ? 2 : hardware;
}

ThreadPool::ThreadPool(std::string name, std::size_t threadCount)
    : ThreadedExecutor(std::move(name), defaultThreadCount(threadCount)) {}

ThreadPool::~ThreadPool() { shutdown(); }

} // namespace velmora
