// Secrets past the scan bound: the rest of a long text is scanned in overlapping
// windows cut, where possible, at token separators; findings that touch a window
// edge cut through a token are ignored, since the overlap shows that token whole
// in the neighbouring window.

#include "app/security/secrets/SecretScanner.hpp"
#include "platform/foundation/Text.hpp"

#include <unicode/brkiter.h>
#include <unicode/utext.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace velmora {

namespace {

bool isWindowEdgeSeparator(char16_t unit) {
    constexpr std::u16string_view separators = u" \t\n\r\"'`,;:()[]{}<>=";
    return separators.find(unit) != std::u16string_view::npos;
}

bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

struct Edge {
    std::int64_t index;
    bool cutsAToken;
};

// The index after the first separator in [from, from + min(n - from, reach)), or
// the character boundary at `from` marked as a cut.
Edge snapForwards(std::u16string_view text, std::int64_t from) {
    const auto n = static_cast<std::int64_t>(text.size());
    const std::int64_t until = from + std::min(n - from, SecretScanner::separatorReach);
    for (std::int64_t i = from; i < until; ++i) {
        if (isWindowEdgeSeparator(text[static_cast<std::size_t>(i)])) return {i + 1, false};
    }
    return {SecretScanner::characterBoundary(text, from), true};
}

// The index after the last separator in [to - reach, to), or the character
// boundary at `to` marked as a cut.
Edge snapBackwards(std::u16string_view text, std::int64_t to) {
    const std::int64_t from = std::max<std::int64_t>(0, to - SecretScanner::separatorReach);
    for (std::int64_t i = to - 1; i >= from; --i) {
        if (isWindowEdgeSeparator(text[static_cast<std::size_t>(i)])) return {i + 1, false};
    }
    return {SecretScanner::characterBoundary(text, to), true};
}

Edge windowStart(std::u16string_view text, std::int64_t candidate) {
    if (candidate <= 0) return {0, false};
    return snapForwards(text, candidate);
}

} // namespace

std::int64_t SecretScanner::characterBoundary(std::u16string_view string, std::int64_t index) {
    const auto length = static_cast<std::int64_t>(string.size());
    if (index <= 0 || index >= length) return std::clamp<std::int64_t>(index, 0, length);
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        return std::unique_ptr<icu::BreakIterator>(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    }();
    // ICU moves an offset inside a surrogate pair to the pair's start: ask from there.
    std::int64_t codePointStart = index;
    if (isLowSurrogate(string[static_cast<std::size_t>(index)]) &&
        U16_IS_LEAD(string[static_cast<std::size_t>(index - 1)])) {
        --codePointStart;
    }
    std::int64_t start = codePointStart;
    if (iterator) {
        UErrorCode status = U_ZERO_ERROR;
        icu::LocalUTextPointer text(utext_openUChars(nullptr, string.data(), length, &status));
        if (U_SUCCESS(status)) {
            iterator->setText(text.getAlias(), status);
            if (U_SUCCESS(status) && !iterator->isBoundary(static_cast<std::int32_t>(codePointStart))) {
                start = iterator->preceding(static_cast<std::int32_t>(codePointStart));
            }
            iterator->setText(icu::UnicodeString()); // drop the reference to `string`
        }
    }
    if (start != icu::BreakIterator::DONE && start >= 0 && index - start <= composedCharacterLimit) return start;
    // A pathological cluster: keep only the surrogate pair whole.
    return isLowSurrogate(string[static_cast<std::size_t>(index)]) ? index - 1 : index;
}

bool SecretScanner::windowHoldsSecret(std::string_view window, bool startCutsAToken, bool endCutsAToken) {
    const auto length = static_cast<std::int64_t>(Text::utf16Length(window));
    const auto counts = [&](const SecretFinding& finding) {
        if (startCutsAToken && finding.range.lowerBound == 0) return false;
        if (endCutsAToken && finding.range.upperBound == length) return false;
        return true;
    };
    const auto providers = providerFindings(window, false);
    if (std::any_of(providers.begin(), providers.end(), counts)) return true;
    const auto tokens = entropyFindings(window, false);
    return std::any_of(tokens.begin(), tokens.end(), counts);
}

void SecretScanner::forEachWindowBeyondBound(std::u16string_view text, std::int64_t boundUnits,
                                             const std::function<bool(const Window&)>& visit) {
    const auto n = static_cast<std::int64_t>(text.size());
    Edge start = windowStart(text, boundUnits - windowOverlap);
    while (start.index < n) {
        const std::int64_t tentative = start.index + windowLength;
        const Edge end = tentative < n ? snapBackwards(text, tentative) : Edge{n, false};
        if (!visit(Window{start.index, end.index, start.cutsAToken, end.cutsAToken})) return;
        if (end.index >= n) return;

        const Edge candidate = windowStart(text, end.index - windowOverlap);
        const std::int64_t floor = start.index + minimumAdvance;
        if (candidate.index >= floor) {
            start = candidate;
        } else {
            std::int64_t next = floor;
            if (next > 0 && next < n && isLowSurrogate(text[static_cast<std::size_t>(next)])) --next;
            start = Edge{next, true};
        }
    }
}

namespace {

// The UTF-8 offsets of UTF-16 indices of a valid UTF-8 text, for indices visited in
// ascending order. Absent for an index inside a character's surrogate pair.
class Utf8Cursor {
public:
    explicit Utf8Cursor(std::string_view text) : text_(text) {}

    std::optional<std::size_t> offsetOf(std::int64_t index) {
        if (index < unit_) {
            byte_ = 0;
            unit_ = 0;
        }
        while (unit_ < index && byte_ < text_.size()) {
            const auto lead = static_cast<unsigned char>(text_[byte_]);
            const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            byte_ += length;
            unit_ += length == 4 ? 2 : 1;
        }
        if (unit_ != index) return std::nullopt;
        return byte_;
    }

private:
    std::string_view text_;
    std::size_t byte_ = 0;
    std::int64_t unit_ = 0;
};

} // namespace

bool SecretScanner::containsSecretBeyondBound(std::string_view text) {
    if (!isLongerThanBound(text)) return false;
    reportToObserver(true);
    const bool ascii = !takesReferencePath() && Text::isAscii(text);
    // ASCII widens unit for unit.
    const std::u16string units = ascii ? std::u16string(text.begin(), text.end()) : Text::toUtf16(text);
    const auto bound = static_cast<std::int64_t>(Text::utf16Length(boundedInput(text)));
    // A window's text, taken from the text itself where its UTF-8 is valid (it then
    // reads the same as converted back from UTF-16).
    const bool valid = ascii || Text::isValidUtf8(text);
    const auto holdsSecret = [&](const Window& window, Utf8Cursor& starts, Utf8Cursor& ends) {
        std::optional<std::size_t> from;
        std::optional<std::size_t> to;
        if (ascii) {
            from = static_cast<std::size_t>(window.start);
            to = static_cast<std::size_t>(window.end);
        } else if (valid) {
            from = starts.offsetOf(window.start);
            to = ends.offsetOf(window.end);
        }
        if (from && to) {
            return windowHoldsSecret(text.substr(*from, *to - *from), window.startCutsAToken, window.endCutsAToken);
        }
        const std::string slice = Text::fromUtf16(std::u16string_view(units).substr(
            static_cast<std::size_t>(window.start), static_cast<std::size_t>(window.end - window.start)));
        return windowHoldsSecret(slice, window.startCutsAToken, window.endCutsAToken);
    };

    if (takesReferencePath()) {
        bool found = false;
        forEachWindowBeyondBound(units, bound, [&](const Window& window) {
            const std::string slice = Text::fromUtf16(std::u16string_view(units).substr(
                static_cast<std::size_t>(window.start), static_cast<std::size_t>(window.end - window.start)));
            found = windowHoldsSecret(slice, window.startCutsAToken, window.endCutsAToken);
            return !found;
        });
        return found;
    }

    // The windows are scanned on two threads, each taking the next one not yet
    // taken; the first secret found stops both. The verdict is the same as one
    // window after another: whether any window holds a secret.
    std::vector<Window> windows;
    forEachWindowBeyondBound(units, bound, [&](const Window& window) {
        windows.push_back(window);
        return true;
    });
    std::atomic<std::size_t> next{0};
    std::atomic<bool> found{false};
    const auto work = [&] {
        Utf8Cursor starts(text);
        Utf8Cursor ends(text);
        while (!found.load(std::memory_order_relaxed)) {
            const std::size_t index = next.fetch_add(1);
            if (index >= windows.size()) return;
            if (holdsSecret(windows[index], starts, ends)) found.store(true);
        }
    };
    if (windows.size() < 2) {
        work();
        return found.load();
    }
    std::exception_ptr helperFailure;
    std::thread helper;
    try {
        helper = std::thread([&] {
            try {
                work();
            } catch (...) {
                helperFailure = std::current_exception();
                found.store(true); // stops this thread's walk; the failure is thrown below
            }
        });
    } catch (const std::system_error&) {
        // No thread to be had: this one walks every window.
        work();
        return found.load();
    }
    try {
        work();
    } catch (...) {
        found.store(true);
        helper.join();
        throw;
    }
    helper.join();
    if (helperFailure) std::rethrow_exception(helperFailure);
    return found.load();
}

} // namespace velmora
