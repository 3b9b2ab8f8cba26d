#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace velmora {

// Why an export archive could not be written or read. It carries no
// user-facing sentence: each surface that reports one words it itself.
// what() names the case, for logs.
class ExportArchiveError : public std::runtime_error {
public:
    enum class Code {
        unsupportedVersion,
        notAnExport,
        unsupportedParameters,
        passwordRequired,
        notPasswordProtected,
        emptyPassword,
        wrongPasswordOrDamaged,
        damaged,
        cutShort,
        countMismatch,
        recordTooLarge,
    };

    explicit ExportArchiveError(Code code);
    // The first line names the format but another version.
    static ExportArchiveError unsupportedVersion(std::int64_t version);

    Code code() const { return code_; }
    // The version read; 0 for the other cases.
    std::int64_t version() const { return version_; }

    static std::string caseName(Code code);

    friend bool operator==(const ExportArchiveError& lhs, const ExportArchiveError& rhs) {
        return lhs.code_ == rhs.code_ && lhs.version_ == rhs.version_;
    }

private:
    ExportArchiveError(Code code, std::int64_t version);

    Code code_;
    std::int64_t version_ = 0;
};

} // namespace velmora
