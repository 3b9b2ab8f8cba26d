#pragma once

#include <string>

namespace velmora {

// What the filing tells of an import's batch as it lists it, to the history above it: the
// category a listed clip's archive gave it, to be filed, and that the batch changed the history
// (announced once, when the import ends). The filing knows no component above it; the sync
// ingest, which files the categories that travel with clips, answers
// (HistoryImportFiling::reportListingsTo).
class ImportListingReports {
public:
    virtual ~ImportListingReports() = default;
    // Files a listed clip under the category it came with; a blank one writes nothing.
    virtual void writeArrivedCategory(const std::string& category, const std::string& id) = 0;
    // A batch was listed: the history changed since that was last announced.
    virtual void importChangedHistory() = 0;
};

} // namespace velmora
