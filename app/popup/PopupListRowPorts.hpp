#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velmora {

struct VelmoraItem;

// What the list's facets (its search and its filters) ask of the rows built from them.
class PopupRowsRebuild {
public:
    virtual ~PopupRowsRebuild() = default;
    // A facet changed: the rows are built again.
    virtual void updateFilteredItems() = 0;
};

// What the search asks of the rows it is shown in.
class PopupSearchedRows : public PopupRowsRebuild {
public:
    virtual const std::vector<VelmoraItem>& displayItems() const = 0;
    // The most rows the window shows now: the semantic search's result limit.
    virtual int renderWindowSize() const = 0;
};

// Where the search puts the highlight (on its best match), and the clip it is on.
class PopupRowHighlight {
public:
    virtual ~PopupRowHighlight() = default;
    virtual void setSelectedIndex(int index) = 0;
    virtual const std::optional<std::string>& selectedItemID() const = 0;
};

} // namespace velmora
