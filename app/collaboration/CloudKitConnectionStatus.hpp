#pragma once

#include <exception>
#include <utility>

namespace velmora {

// The state of the user's cloud account. The error case carries the error
// that put it there; two statuses are equal when their cases are, so any two
// error statuses are equal whatever they carry.
class CloudKitConnectionStatus {
public:
    enum class Case { unknown, available, noAccount, restricted, temporarilyUnavailable, error };

    static CloudKitConnectionStatus unknown() { return CloudKitConnectionStatus(Case::unknown); }
    static CloudKitConnectionStatus available() { return CloudKitConnectionStatus(Case::available); }
    static CloudKitConnectionStatus noAccount() { return CloudKitConnectionStatus(Case::noAccount); }
    static CloudKitConnectionStatus restricted() { return CloudKitConnectionStatus(Case::restricted); }
    static CloudKitConnectionStatus temporarilyUnavailable() {
        return CloudKitConnectionStatus(Case::temporarilyUnavailable);
    }
    static CloudKitConnectionStatus error(std::exception_ptr error) {
        return CloudKitConnectionStatus(Case::error, std::move(error));
    }

    Case statusCase() const { return case_; }
    // The carried error; null for every case but error.
    const std::exception_ptr& carriedError() const { return error_; }

    bool operator==(const CloudKitConnectionStatus& other) const { return case_ == other.case_; }

private:
    explicit CloudKitConnectionStatus(Case statusCase, std::exception_ptr error = nullptr)
        : case_(statusCase), error_(std::move(error)) {}

    Case case_;
    std::exception_ptr error_;
};

} // namespace velmora
