#include "app/sync/CoreDataSyncItemSourceError.hpp"

namespace velmora {

CoreDataSyncItemSourceError::CoreDataSyncItemSourceError(Case errorCase, std::string id)
    : std::runtime_error("CoreDataSyncItemSourceError"), case_(errorCase), id_(std::move(id)) {}

CoreDataSyncItemSourceError CoreDataSyncItemSourceError::missingSerializedContent(std::string id) {
    return CoreDataSyncItemSourceError(Case::missingSerializedContent, std::move(id));
}

} // namespace velmora
