#include "platform/runtime/SerialQueue.hpp"

#include "platform/runtime/CancelledError.hpp"

namespace velmora {

SerialQueue::SerialQueue(std::string name) : ThreadedExecutor(std::move(name), 1) {}

SerialQueue::~SerialQueue() { shutdown(); }

void SerialQueue::throwDropped() {
    throw CancelledError("The queue shut down before the work ran");
}

} // namespace velmora
