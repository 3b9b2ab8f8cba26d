/*
 * Defines an exception whose code tells the failures apart, with sizes and an id beside it for the
 * codes that have them.
 */
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace velmora {

// Why a snippet could not be written or a clip could not be edited.
class ClipboardAuthoringError : public std::runtime_error {
public:
    enum class Code { contentTooLarge, itemNotFound, emptyContent, notEditable, changedSinceEditBegan };

    static ClipboardAuthoringError contentTooLarge(std::int64_t bytes, std::int64_t limit);
    static ClipboardAuthoringError itemNotFound(std::string id);
    static ClipboardAuthoringError emptyContent();
    static ClipboardAuthoringError notEditable();
    static ClipboardAuthoringError changedSinceEditBegan();

    Code code() const { return code_; }
    std::int64_t bytes() const { return bytes_; }
    std::int64_t limit() const { return limit_; }
    const std::string& id() const { return id_; }

    // The message is left out of the comparison: two errors with the same code, sizes and id are
    // equal whatever what() returns.
    bool operator==(const ClipboardAuthoringError& other) const {
        return code_ == other.code_ && bytes_ == other.bytes_ && limit_ == other.limit_ && id_ == other.id_;
    }

private:
    // Private, so a new error is built by one of the factories above and its code and fields
    // agree.
    ClipboardAuthoringError(Code code, std::string description, std::int64_t bytes, std::int64_t limit,
                            std::string id);

    Code code_;
    std::int64_t bytes_ = 0;
    std::int64_t limit_ = 0;
    std::string id_;
};

} // namespace velmora
