/*
 * Provides the scene for tests of the pinboard detail model: a scripted clip history, and a
 * fixture that joins it to the manager, clock and task loop of the base fixture. A test usually
 * signs in, fills `clipboard->items`, seeds the manager and then calls open(), which builds the
 * model around `shown`. From then on the model reads the pinboard through the binding, and its
 * writes come back into `shown`, `writes` and the manager.
 */
#pragma once

#include "app/collaboration/PinboardClipboardAccess.hpp"
#include "app/collaboration/PinboardDetailModel.hpp"
#include "tests/support/CollaborationManagerFixture.hpp"

#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora::testing::collaboration_detail {

using collaboration_manager::ManagerFixture;

// A clip history held in memory: reloads are counted (and may install a prepared history),
// copies are recorded in order, and chosen clips fail to copy.
class ScriptedClipboard final : public PinboardClipboardAccess {
public:
    const std::deque<VelmoraItem>& clipboardItems() const override { return items; }
    const HistoryRowList& unloadedHistoryRows() const override { return rows; }
    Task<void> loadClipboardHistory() override {
        // Counted before the failure check, so a load that throws is counted as well.
        ++loads;
        if (failLoad) throw std::runtime_error("the history store is locked");
        // The exchange empties the prepared history, so it is installed once and later loads leave
        // the items alone.
        if (nextHistory) items = *std::exchange(nextHistory, std::nullopt);
        co_return;
    }
    Task<bool> copyToClipboard(VelmoraItem item) override {
        // A throwing copy leaves no trace in `copied`, whereas a declined one is recorded and then
        // answers false.
        if (throwingCopies.contains(item.id)) throw std::runtime_error("payload unreadable");
        copied.push_back(item.id);
        co_return !decliningCopies.contains(item.id);
    }
    ObservationToken observeHistory(std::function<void()> changed) override {
        observer = std::move(changed);
        return ObservationToken([this] { observer = nullptr; });
    }

    std::deque<VelmoraItem> items;
    HistoryRowList rows;
    std::optional<std::deque<VelmoraItem>> nextHistory;
    bool failLoad = false;
    std::size_t loads = 0;
    std::vector<std::string> copied;
    std::set<std::string> throwingCopies;
    std::set<std::string> decliningCopies;
    std::function<void()> observer;
};

// A live collaboration manager, a scripted history and a binding that behaves as the
// browser's: it yields the pinboard shown and hands each write to the manager's lists.
class DetailFixture : public ManagerFixture {
protected:
    // The age sets the clip's place in the default newest-first order.
    VelmoraItem clip(const std::string& id, const std::string& content, double ageSeconds = 60,
                     std::int64_t size = 100) {
        VelmoraItem item;
        item.id = id;
        item.content = content;
        item.contentTypes = {ClipboardContentType::text};
        item.timestamp = now().addingTimeInterval(-ageSeconds);
        item.size = size;
        item.isSecure = false;
        return item;
    }

    // Saves the pinboards and lets a pass put them in the manager's lists.
    void seed(const std::vector<SharedPinboard>& pinboards) {
        // Saving comes first because the sync pass is what brings the stored pinboards into the
        // lists.
        for (const auto& pinboard : pinboards) run(manager->savePinboardToCloudKit(pinboard));
        run(manager->syncPinboards());
    }

    // Replaces any earlier model, and with it the selection, search and sheet state. The manager
    // and clipboard are taken as they are at this moment.
    void open(SharedPinboard pinboard) {
        shown = std::move(pinboard);
        PinboardDetailModel::Sources sources;
        sources.main = &main;
        sources.collaborationManager = manager;
        sources.clipboard = clipboard;
        sources.clock = &clock;
        sources.defaults = defaults.get();
        sources.locale = "en_US";
        // The getter reads `shown` afresh on every call, so a test can move the selection by
        // assigning to it.
        PinboardBinding binding{[this] { return shown; },
                                [this](SharedPinboard written) {
                                    writes.push_back(written);
                                    shown = written;
                                    manager->applyLocalPinboardEdit(written);
                                }};
        model = PinboardDetailModel::make(std::move(sources), std::move(binding));
    }

    std::vector<std::string> listedIds() const {
        std::vector<std::string> ids;
        for (const auto& item : model->filteredItems()) ids.push_back(item.id);
        return ids;
    }

    std::shared_ptr<ScriptedClipboard> clipboard = std::make_shared<ScriptedClipboard>();
    SharedPinboard shown;
    std::vector<SharedPinboard> writes;
    // Declared last and so released first, while the clipboard, `shown` and the base fixture's
    // clock that the model points to still exist.
    std::shared_ptr<PinboardDetailModel> model;
};

} // namespace velmora::testing::collaboration_detail
