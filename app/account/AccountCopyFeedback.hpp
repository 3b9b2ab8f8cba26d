#pragma once

#include "platform/runtime/Executor.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace velmora {

// The "Copied" label of the key screens' copy buttons: it names the button of a copy for 1.2
// seconds. On the Emergency Kit screen every copy ends its own label (a later copy does not put off
// the end of an earlier one); on the Secret Key sheet only the latest copy's time counts. Lives on
// one executor; `changed` runs there after every change.
class AccountCopyFeedback {
public:
    enum class Reset { eachCopy, latestCopy };
    static constexpr std::chrono::milliseconds duration{1200};

    AccountCopyFeedback(Executor& main, Reset reset, std::function<void()> changed);
    AccountCopyFeedback(const AccountCopyFeedback&) = delete;
    AccountCopyFeedback& operator=(const AccountCopyFeedback&) = delete;

    // Which button shows "Copied" now.
    std::optional<int> current() const { return current_; }
    void copied(int target);

private:
    Executor& main_;
    Reset reset_;
    std::function<void()> changed_;
    std::optional<int> current_;
    unsigned long long latest_ = 0;
    // Held weakly by the timers: one that ends after the label is gone does nothing.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

} // namespace velmora
