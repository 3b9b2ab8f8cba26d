/*
 * Turns a format and its values into a message and hands it to one sink shared by the whole
 * process. log first drops what is below the minimum level, then formats outside the lock, then
 * calls the sink under the mutex that setSink also takes. So sink calls do not overlap, and once
 * setSink returns the old sink is no longer running through log. The mutex is not recursive: a
 * sink must not log or call setSink itself.
 */
#include "platform/foundation/Logger.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace velmora {

namespace {

// Serialises the sink's calls and guards which sink is current (currentSink(), a function's static,
// which the analysis cannot name): a plain mutex.
std::mutex& sinkMutex() {
    static std::mutex m;
    return m;
}

void stderrSink(LogLevel level, const std::string& subsystem, const std::string& category,
                const std::string& message) {
    std::fprintf(stderr, "[%s] %s(%s) %s\n", logLevelName(level), subsystem.c_str(), category.c_str(),
                 message.c_str());
}

Logger::Sink& currentSink() {
    // Created on first use, so logging from another file's static initialiser finds it ready.
    static Logger::Sink sink = stderrSink;
    return sink;
}

// Read once, when the level is first needed; any value but "debug" leaves it at info.
LogLevel initialMinimumLevel() {
    const char* env = std::getenv("VELMORA_LOG_LEVEL");
    if (env != nullptr && std::string_view(env) == "debug") return LogLevel::debug;
    return LogLevel::info;
}

std::atomic<int>& minimumLevel() {
    static std::atomic<int> level{static_cast<int>(initialMinimumLevel())};
    return level;
}

} // namespace

std::string logText(std::string_view v) { return std::string(v); }
std::string logText(const std::string& v) { return v; }
// Building a std::string from a null pointer is undefined, hence the test.
std::string logText(const char* v) { return v == nullptr ? std::string("(null)") : std::string(v); }
std::string logText(bool v) { return v ? "true" : "false"; }

const char* logLevelName(LogLevel level) {
    switch (level) {
    case LogLevel::debug: return "debug";
    case LogLevel::info: return "info";
    case LogLevel::notice: return "notice";
    case LogLevel::error: return "error";
    case LogLevel::fault: return "fault";
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return "info";
}

Logger::Logger(std::string category, std::string subsystem)
    : category_(std::move(category)), subsystem_(std::move(subsystem)) {}

// Each "{}" takes the next value, and a value's own braces are not read again. Placeholders
// without a value vanish and surplus values are ignored: "a {} b {}" with one public value x gives
// "a x b ".
std::string Logger::format(std::string_view format, std::initializer_list<LogValue> values) {
    std::string out;
    out.reserve(format.size() + 16);
    auto next = values.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '{' && i + 1 < format.size() && format[i + 1] == '}') {
            if (next != values.end()) {
                out += next->isPublic() ? next->text() : std::string("<private>");
                ++next;
            }
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

void Logger::log(LogLevel level, std::string_view fmt, std::initializer_list<LogValue> values) const {
    // Tested before formatting, so a dropped message costs none. Relaxed order is enough because
    // no other data depends on the level.
    if (static_cast<int>(level) < minimumLevel().load(std::memory_order_relaxed)) return;
    std::string message = format(fmt, values);
    std::lock_guard lock(sinkMutex());
    // An empty sink is allowed and discards the message.
    if (currentSink()) currentSink()(level, subsystem_, category_, message);
}

void Logger::debug(std::string_view f, std::initializer_list<LogValue> v) const { log(LogLevel::debug, f, v); }
void Logger::info(std::string_view f, std::initializer_list<LogValue> v) const { log(LogLevel::info, f, v); }
void Logger::notice(std::string_view f, std::initializer_list<LogValue> v) const { log(LogLevel::notice, f, v); }
void Logger::error(std::string_view f, std::initializer_list<LogValue> v) const { log(LogLevel::error, f, v); }
void Logger::fault(std::string_view f, std::initializer_list<LogValue> v) const { log(LogLevel::fault, f, v); }

// Returns the sink it replaces, so a caller can put it back later.
Logger::Sink Logger::setSink(Sink sink) {
    std::lock_guard lock(sinkMutex());
    Sink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}

bool Logger::isEnabled(LogLevel level) {
    return static_cast<int>(level) >= minimumLevel().load(std::memory_order_relaxed);
}

void Logger::setMinimumLevel(LogLevel level) {
    minimumLevel().store(static_cast<int>(level), std::memory_order_relaxed);
}

} // namespace velmora
