#pragma once

#include "app/model/VelmoraItem.hpp"
#include "app/model/classification/PopupFilterCategory.hpp"
#include "app/popup/PopupSortOrder.hpp"

#include <optional>
#include <string>
#include <vector>

namespace velmora {

// What one search or page of the store is asked for.
struct PopupStoreAsk {
    bool isSearch = false;
    std::string text;
    int windowSize = 0;
    int capacity = 0;
    bool collapsed = false;
    PopupFilterCategory category{};
    std::optional<std::string> label;
    PopupSortOrder order{};
    bool operator==(const PopupStoreAsk&) const = default;
};

// Where the store's answers go; none comes for an ask given up or asked again meanwhile.
class PopupStoreAnswers {
public:
    virtual ~PopupStoreAnswers() = default;
    virtual void storeSearchAnswered(std::vector<VelmoraItem> answer, const PopupStoreAsk& ask) = 0;
    virtual void storePageAnswered(std::vector<VelmoraItem> answer, const PopupStoreAsk& ask) = 0;
    // The answer was for the list as it was when asked: it is not shown, and the list as it
    // is now is to be asked for.
    virtual void storeAskedAgain() = 0;
};

} // namespace velmora
