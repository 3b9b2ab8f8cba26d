/*
 * Turns a list of collaboration errors into display rows, each taking its index as id and an empty
 * title when the error has no description.
 */
#include "app/collaboration/SyncErrorsModel.hpp"

namespace velmora {

SyncErrorsModel::Row SyncErrorsModel::row(std::size_t index, const CollaborationError& error) {
    return {index, error.errorDescription().value_or(""), detailText};
}

std::vector<SyncErrorsModel::Row> SyncErrorsModel::rows() const {
    std::vector<Row> shown;
    shown.reserve(errors_.size());
    for (std::size_t i = 0; i < errors_.size(); ++i) shown.push_back(row(i, errors_[i]));
    return shown;
}

} // namespace velmora
