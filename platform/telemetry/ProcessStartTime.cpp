/*
 * Works out the wall-clock second at which the process started by adding the kernel's boot time to
 * the process's start offset in clock ticks. Reading the two proc files is kept apart from parsing
 * their texts, so the parsing depends on its arguments alone. A missing or malformed piece ends in
 * an empty result, never in a guessed time.
 */
#include "platform/telemetry/ProcessStartTime.hpp"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

namespace velmora::ProcessStartTime {

namespace {

// Accepts a whole field of decimal digits and nothing else: "12a" stops before the end, "-1" and
// an empty text do not parse, and a number beyond 64 bits is an error.
std::optional<std::uint64_t> parseUnsignedField(std::string_view text) {
    std::uint64_t value = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc{} || ptr != end || text.empty()) return std::nullopt;
    return value;
}

// The n-th field (0-based) of a text of fields separated by single or repeated blanks.
std::optional<std::string_view> statField(std::string_view text, std::size_t index) {
    std::size_t position = 0;
    // For " S 1 2" and index 1 the first pass finds "S" and the second returns "1".
    for (std::size_t field = 0;; ++field) {
        position = text.find_first_not_of(' ', position);
        if (position == std::string_view::npos) return std::nullopt;
        // A line break also ends a field, so the last one comes out without it. Asking for a field
        // past that break gives an empty text, which parseUnsignedField refuses.
        const std::size_t end = std::min(text.find_first_of(" \n", position), text.size());
        if (field == index) return text.substr(position, end - position);
        position = end;
    }
}

std::optional<std::string> readProcFile(const char* path) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream) return std::nullopt;
    // Read to the end of the stream, because files under /proc report no useful size beforehand.
    std::string text{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    if (stream.bad()) return std::nullopt;
    return text;
}

} // namespace

std::optional<double> parse(std::string_view selfStat, std::string_view systemStat, long ticksPerSecond) {
    if (ticksPerSecond <= 0) return std::nullopt;
    // The command name (field 2) is in parentheses and may itself hold blanks and parentheses:
    // the fields after it start behind the last ')'. The start time is field 22, the 20th after it.
    const std::size_t close = selfStat.rfind(')');
    if (close == std::string_view::npos) return std::nullopt;
    // Index 0 is field 3, the first one behind the name, so field 22 has index 22 - 3 = 19.
    const auto startField = statField(selfStat.substr(close + 1), 19);
    if (!startField) return std::nullopt;
    const auto startTicks = parseUnsignedField(*startField);

    std::optional<std::uint64_t> bootTime;
    std::size_t lineStart = 0;
    while (lineStart < systemStat.size()) {
        const std::size_t lineEnd = std::min(systemStat.find('\n', lineStart), systemStat.size());
        const std::string_view line = systemStat.substr(lineStart, lineEnd - lineStart);
        if (line.starts_with("btime ")) bootTime = parseUnsignedField(line.substr(6));
        // A last line without a line break puts this one past the end, which ends the loop as
        // well.
        lineStart = lineEnd + 1;
    }
    if (!startTicks || !bootTime) return std::nullopt;
    // With a boot time of 1700000000, 12345 ticks and 100 ticks per second this is 1700000123.45;
    // dividing as doubles keeps the fraction.
    const double start = static_cast<double>(*bootTime) + static_cast<double>(*startTicks) / ticksPerSecond;
    if (!std::isfinite(start) || start <= 0) return std::nullopt;
    return start;
}

std::optional<double> current() {
    const auto selfStat = readProcFile("/proc/self/stat");
    const auto systemStat = readProcFile("/proc/stat");
    if (!selfStat || !systemStat) return std::nullopt;
    // sysconf answers -1 when it fails, and parse refuses that as a tick rate.
    return parse(*selfStat, *systemStat, ::sysconf(_SC_CLK_TCK));
}

std::optional<std::chrono::milliseconds> elapsedMilliseconds(double start, double now) {
    const double milliseconds = std::round((now - start) * 1000.0);
    // 2^63 is exactly representable; anything at or above it does not fit.
    constexpr double limit = 9223372036854775808.0;
    // Checked before the cast, since converting a double that does not fit is undefined. The lower
    // bound itself, -2^63, does fit. A clock set back gives a negative result: start 10.0 and now
    // 8.5 make -1500.
    if (!std::isfinite(milliseconds) || milliseconds >= limit || milliseconds < -limit) return std::nullopt;
    return std::chrono::milliseconds(static_cast<std::int64_t>(milliseconds));
}

} // namespace velmora::ProcessStartTime
