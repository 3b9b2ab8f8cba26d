#pragma once

#include <stdexcept>
#include <string>

namespace velmora {

// Raised for one remote item when its payload carries no serialized content:
// there is nothing to store for it. Compared by id; it has no text of its own.
class CoreDataSyncItemSourceError : public std::runtime_error {
public:
    enum class Case { missingSerializedContent };

    static CoreDataSyncItemSourceError missingSerializedContent(std::string id);

    Case errorCase() const { return case_; }
    const std::string& id() const { return id_; }

    friend bool operator==(const CoreDataSyncItemSourceError& lhs, const CoreDataSyncItemSourceError& rhs) {
        return lhs.case_ == rhs.case_ && lhs.id_ == rhs.id_;
    }

private:
    CoreDataSyncItemSourceError(Case errorCase, std::string id);

    Case case_;
    std::string id_;
};

} // namespace velmora
