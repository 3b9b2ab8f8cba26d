#include "platform/runtime/SerialQueue.hpp"

#include "platform/runtime/CancelledError.hpp"
#include "platform/runtime/Mutex.hpp"

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace velmora {

namespace {

// What a sync() caller waits for: the job ran (and what it threw), or it was dropped.
struct SyncWait {
    Mutex mutex;
    std::condition_variable finished;
    bool done GUARDED_BY(mutex) = false;
    bool ran GUARDED_BY(mutex) = false;
    std::exception_ptr error GUARDED_BY(mutex);

    void finish(bool jobRan, std::exception_ptr thrown) {
        {
            MutexLock lock(mutex);
            if (done) return;
            done = true;
            ran = jobRan;
            error = std::move(thrown);
        }
        finished.notify_all();
    }
};

// Shared by every copy of the posted function: when the last copy goes without
// the job having run (the queue dropped it), the wait ends as dropped.
class DropSignal {
public:
    explicit DropSignal(std::shared_ptr<SyncWait> wait) : wait_(std::move(wait)) {}
    DropSignal(const DropSignal&) = delete;
    DropSignal& operator=(const DropSignal&) = delete;
    ~DropSignal() { wait_->finish(false, nullptr); }

private:
    std::shared_ptr<SyncWait> wait_;
};

} // namespace

SerialQueue::SerialQueue(std::string name) : ThreadedExecutor(std::move(name), 1) {}

std::shared_ptr<SerialQueue> SerialQueue::makeShared(std::string name) {
    return std::shared_ptr<SerialQueue>(new SerialQueue(std::move(name)), [](SerialQueue* queue) {
        if (Executor::current() == queue) {
            std::thread([queue] { delete queue; }).detach();
        } else {
            delete queue;
        }
    });
}

SerialQueue::~SerialQueue() { shutdown(); }

void SerialQueue::runAndWait(const std::function<void()>& job) {
    auto wait = std::make_shared<SyncWait>();
    auto dropSignal = std::make_shared<DropSignal>(wait);
    post([wait, dropSignal, &job] {
        try {
            job();
            wait->finish(true, nullptr);
        } catch (...) {
            wait->finish(true, std::current_exception());
        }
    });
    dropSignal.reset();
    MutexUniqueLock lock(wait->mutex);
    lock.wait(wait->finished, [&] {
        wait->mutex.assertHeld();
        return wait->done;
    });
    if (wait->error) std::rethrow_exception(wait->error);
    if (!wait->ran) throw CancelledError("The queue shut down before the work ran");
}

} // namespace velmora
