#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>

namespace velmora {

enum class LogLevel { debug, info, notice, error, fault };

// One value interpolated into a log message. Values are private unless marked
// public: a private value is written as "<private>", so clip text, queries,
// keys, tokens and addresses never reach the log by accident.
class LogValue {
public:
    static LogValue makePublic(std::string text) { return LogValue(std::move(text), true); }
    static LogValue makePrivate(std::string text) { return LogValue(std::move(text), false); }

    const std::string& text() const { return text_; }
    bool isPublic() const { return public_; }

private:
    LogValue(std::string text, bool isPublic) : text_(std::move(text)), public_(isPublic) {}
    std::string text_;
    bool public_;
};

std::string logText(std::string_view v);
std::string logText(const std::string& v);
std::string logText(const char* v);
std::string logText(bool v);
template <typename T>
    requires std::is_arithmetic_v<T>
std::string logText(T v) { return std::to_string(v); }

template <typename T>
LogValue pub(const T& v) { return LogValue::makePublic(logText(v)); }
template <typename T>
LogValue priv(const T& v) { return LogValue::makePrivate(logText(v)); }

// A logger for one type: subsystem "com.velmora.app", category = the type name.
// Messages use "{}" placeholders, filled in order from the values given.
class Logger {
public:
    using Sink = std::function<void(LogLevel, const std::string& subsystem, const std::string& category,
                                    const std::string& message)>;

    explicit Logger(std::string category, std::string subsystem = "com.velmora.app");

    void debug(std::string_view format, std::initializer_list<LogValue> values = {}) const;
    void info(std::string_view format, std::initializer_list<LogValue> values = {}) const;
    void notice(std::string_view format, std::initializer_list<LogValue> values = {}) const;
    void error(std::string_view format, std::initializer_list<LogValue> values = {}) const;
    void fault(std::string_view format, std::initializer_list<LogValue> values = {}) const;
    void log(LogLevel level, std::string_view format, std::initializer_list<LogValue> values = {}) const;

    const std::string& category() const { return category_; }
    const std::string& subsystem() const { return subsystem_; }

    // Formats a message the way the logger writes it (private values redacted).
    static std::string format(std::string_view format, std::initializer_list<LogValue> values);

    // Replaces where messages go (stderr by default); returns the previous sink.
    // Tests use it to check what is written.
    static Sink setSink(Sink sink);
    // Messages below this level are dropped (default: info; VELMORA_LOG_LEVEL=debug lowers it).
    static void setMinimumLevel(LogLevel level);
    // Whether a message at `level` would be written now.
    static bool isEnabled(LogLevel level);

private:
    std::string category_;
    std::string subsystem_;
};

const char* logLevelName(LogLevel level);

} // namespace velmora
