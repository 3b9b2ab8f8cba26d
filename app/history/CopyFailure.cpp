#include "app/history/CopyFailure.hpp"

#include <array>

namespace velmora {

namespace {

struct FailureEntry {
    CopyFailure failure;
    std::string_view raw;
    std::string_view words;
};

constexpr std::array<FailureEntry, 5> failures{{
    {CopyFailure::encryptionKeyUnavailable, "encryptionKeyUnavailable", "Velmora can't access its encryption key"},
    {CopyFailure::rateLimited, "rateLimited", "too many copies in a short time"},
    {CopyFailure::unreadable, "unreadable", "Velmora couldn't read what was copied"},
    {CopyFailure::storeFailed, "storeFailed", "it couldn't be encrypted and stored"},
    {CopyFailure::historyWriteFailed, "historyWriteFailed", "your history couldn't be written to disk"},
}};

} // namespace

std::string_view rawValue(CopyFailure failure) {
    for (const auto& entry : failures) {
        if (entry.failure == failure) return entry.raw;
    }
    return {};
}

template <>
std::optional<CopyFailure> fromRawValue<CopyFailure>(std::string_view raw) {
    for (const auto& entry : failures) {
        if (entry.raw == raw) return entry.failure;
    }
    return std::nullopt;
}

std::string_view failureReasonWords(CopyFailure failure) {
    for (const auto& entry : failures) {
        if (entry.failure == failure) return entry.words;
    }
    return {};
}

} // namespace velmora
