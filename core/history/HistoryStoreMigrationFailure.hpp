/*
 * Carries the reason a migration check failed as a code with either a row id or a pair of counts,
 * built through named factories so that each code comes with the fields that belong to it.
 */
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace velmora {

// Why a verified migration did not match what it was given; names the row
// or the counts only.
class HistoryStoreMigrationFailure : public std::runtime_error {
public:
    // The clip list is checked before the recently deleted list, so a recentlyDeleted code, or
    // missingRecentlyDeletedID, means that the clips had already passed.
    enum class Code {
        rowCountMismatch,
        missingRowID,
        rowContentMismatch,
        recentlyDeletedCountMismatch,
        missingRecentlyDeletedID,
        recentlyDeletedContentMismatch,
    };

    // With 12 clips given and 11 read back, expected() is 12 and actual() is 11; the id stays
    // empty.
    static HistoryStoreMigrationFailure rowCountMismatch(std::int64_t expected, std::int64_t actual) {
        return HistoryStoreMigrationFailure(Code::rowCountMismatch, "", expected, actual);
    }
    // For the failures that name a row, both counts stay 0.
    static HistoryStoreMigrationFailure missingRowID(const std::string& id) {
        return HistoryStoreMigrationFailure(Code::missingRowID, id);
    }
    static HistoryStoreMigrationFailure rowContentMismatch(const std::string& id) {
        return HistoryStoreMigrationFailure(Code::rowContentMismatch, id);
    }
    static HistoryStoreMigrationFailure recentlyDeletedCountMismatch(std::int64_t expected, std::int64_t actual) {
        return HistoryStoreMigrationFailure(Code::recentlyDeletedCountMismatch, "", expected, actual);
    }
    static HistoryStoreMigrationFailure missingRecentlyDeletedID(const std::string& id) {
        return HistoryStoreMigrationFailure(Code::missingRecentlyDeletedID, id);
    }
    static HistoryStoreMigrationFailure recentlyDeletedContentMismatch(const std::string& id) {
        return HistoryStoreMigrationFailure(Code::recentlyDeletedContentMismatch, id);
    }

    // Look at code() first: an empty id or a zero count may only mean that the field does not
    // apply.
    Code code() const { return code_; }
    const std::string& id() const { return id_; }
    std::int64_t expected() const { return expected_; }
    std::int64_t actual() const { return actual_; }

    friend bool operator==(const HistoryStoreMigrationFailure& lhs, const HistoryStoreMigrationFailure& rhs) {
        return lhs.code_ == rhs.code_ && lhs.id_ == rhs.id_ && lhs.expected_ == rhs.expected_ &&
               lhs.actual_ == rhs.actual_;
    }

private:
    // The message is the same for every code, so what() cannot tell failures apart; use the code
    // and the fields.
    HistoryStoreMigrationFailure(Code code, std::string id, std::int64_t expected = 0, std::int64_t actual = 0)
        : std::runtime_error("The history migration did not verify"),
          code_(code),
          id_(std::move(id)),
          expected_(expected),
          actual_(actual) {}

    Code code_;
    std::string id_;
    std::int64_t expected_;
    std::int64_t actual_;
};

} // namespace velmora
