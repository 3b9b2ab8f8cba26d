/*
 * Collects one category's log lines as "level: message" while an object lives, by replacing the
 * logger's sink and restoring it on destruction.
 */
#pragma once

#include "platform/foundation/Logger.hpp"

#include <mutex>
#include <string>
#include <vector>

namespace velmora::testing {

// Records the log lines of one category while it lives.
class CategoryLog {
public:
    // Lowers the level so debug lines arrive too. The sink captures this object, hence it must be
    // removed before the object dies.
    explicit CategoryLog(std::string category) : category_(std::move(category)) {
        Logger::setMinimumLevel(LogLevel::debug);
        previous_ = Logger::setSink([this](LogLevel level, const std::string&, const std::string& category,
                                           const std::string& message) {
            if (category != category_) return;
            std::lock_guard lock(mutex_);
            lines_.push_back(std::string(logLevelName(level)) + ": " + message);
        });
    }
    // Nested logs must end in reverse order, since each restores the sink it replaced.
    ~CategoryLog() {
        Logger::setSink(previous_);
        Logger::setMinimumLevel(LogLevel::info);
    }
    std::vector<std::string> lines() {
        // Returns a copy taken under the lock.
        std::lock_guard lock(mutex_);
        return lines_;
    }
    bool contains(const std::string& text) {
        for (const auto& line : lines()) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }

private:
    std::string category_;
    Logger::Sink previous_;
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

} // namespace velmora::testing
