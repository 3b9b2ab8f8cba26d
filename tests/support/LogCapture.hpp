#pragma once

#include "platform/foundation/Logger.hpp"

#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora::testing {

// Keeps the log lines written while it lives, then gives the log back. Each
// line reads "category: message"; with `onlyCategory`, only that category's
// lines are kept, as their message alone.
class LogCapture {
public:
    explicit LogCapture(std::optional<std::string> onlyCategory = std::nullopt)
        : onlyCategory_(std::move(onlyCategory)) {
        previous_ = Logger::setSink(
            [this](LogLevel, const std::string&, const std::string& category, const std::string& message) {
                if (onlyCategory_ && category != *onlyCategory_) return;
                std::lock_guard lock(mutex_);
                lines_.push_back(onlyCategory_ ? message : category + ": " + message);
            });
    }
    ~LogCapture() { Logger::setSink(previous_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    const std::optional<std::string> onlyCategory_;
    Logger::Sink previous_;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

} // namespace velmora::testing
