#include "platform/runtime/ThreadPool.hpp"

#include <thread>

namespace velmora {

namespace {
std::size_t defaultThreadCount(std::size_t requested) {
    if (requested != 0) return requested;
    const unsigned hardware = std::thread::hardware_concurrency();
    return hardware == 0 ? 2 : hardware;
}
} // namespace

ThreadPool::ThreadPool(std::string name, std::size_t threadCount)
    : ThreadedExecutor(std::move(name), defaultThreadCount(threadCount)) {}

ThreadPool::~ThreadPool() { shutdown(); }

} // namespace velmora
