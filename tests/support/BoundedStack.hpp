#pragma once

// Runs `work` to its end on a thread of its own whose stack holds only `stackBytes`: a run that
// nests calls without bound overflows that stack (and the program stops) instead of passing on
// the main thread's larger one.

#include <pthread.h>

#include <cstddef>
#include <exception>
#include <functional>
#include <stdexcept>

namespace velmora::testing {

inline void runOnBoundedStack(std::size_t stackBytes, const std::function<void()>& work) {
    struct Run {
        const std::function<void()>* work;
        std::exception_ptr error;
    } run{&work, nullptr};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stackBytes);
    pthread_t thread;
    const int started = pthread_create(
        &thread, &attributes,
        [](void* argument) -> void* {
            auto* self = static_cast<Run*>(argument);
            try {
                (*self->work)();
            } catch (...) {
                self->error = std::current_exception();
            }
            return nullptr;
        },
        &run);
    pthread_attr_destroy(&attributes);
    if (started != 0) throw std::runtime_error("Could not start a thread with a bounded stack");
    pthread_join(thread, nullptr);
    if (run.error) std::rethrow_exception(run.error);
}

} // namespace velmora::testing
