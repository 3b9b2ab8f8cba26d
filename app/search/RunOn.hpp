#pragma once

#include "platform/runtime/ResumeOn.hpp"
#include "platform/runtime/Task.hpp"

#include <type_traits>

namespace velmora {

// Runs `work` on `executor` and gives its result back to the awaiting task,
// which continues on the executor it was running on.
template <typename F>
Task<std::invoke_result_t<F>> runOn(Executor& executor, F work) {
    co_await resumeOn(executor);
    if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
        work();
    } else {
        co_return work();
    }
}

} // namespace velmora
