#pragma once

// A PopupShellRequestListener that keeps every request it hears, in order, with what it carries.

#include "app/model/PopupShellRequestRoad.hpp"

#include <string>
#include <vector>

namespace velmora::testing {

class RecordingShellRequests final : public PopupShellRequestListener {
public:
    void openSettingsRequested(RequestedSettingsTab tab) override { settingsTabs.push_back(tab); }
    void categoryComposerRequested(const CategoryComposerRequest& request) override { composers.push_back(request); }
    void saveSearchRequested(const std::string& query) override { savedSearches.push_back(query); }

    std::vector<RequestedSettingsTab> settingsTabs;
    std::vector<CategoryComposerRequest> composers;
    std::vector<std::string> savedSearches;
};

} // namespace velmora::testing
