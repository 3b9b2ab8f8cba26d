#pragma once

#include "app/collaboration/CollaborationError.hpp"

#include <cstddef>
#include <string>
#include <vector>

namespace velmora {

// The page listing the failures of collaboration sync passes, as handed in when it was pushed;
// it only reads them.
class SyncErrorsModel {
public:
    static constexpr const char* title = "Sync Errors";
    static constexpr const char* detailText = "Error details would be shown here";

    struct Row {
        // The error's place in the list: the same failure recorded twice gives two rows.
        std::size_t id = 0;
        std::string title; // the error's description
        std::string detail;
        bool operator==(const Row&) const = default;
    };

    explicit SyncErrorsModel(std::vector<CollaborationError> errors) : errors_(std::move(errors)) {}

    const std::vector<CollaborationError>& errors() const { return errors_; }
    // One row per error, in the list's order.
    std::vector<Row> rows() const;
    static Row row(std::size_t index, const CollaborationError& error);

private:
    std::vector<CollaborationError> errors_;
};

} // namespace velmora
