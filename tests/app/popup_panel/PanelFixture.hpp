/*
 * Builds a popup over a few text clips whose action panel asks a recording object for categories,
 * rules and text transforms, so a test can read back what was asked. panelRows must run first: it
 * makes the model, installs the services and hooks both the record of performed actions and the
 * change counter. After that the tests drive the panel and compare the recorded strings and
 * counters. The log capture stands apart from this and swaps the process-wide log sink for as long
 * as it lives.
 */
#pragma once

#include "app/popup/PopupActionPanelServices.hpp"
#include "app/popup/PopupActionsPane.hpp"
#include "app/popup/PopupItemActionCatalogue.hpp"
#include "app/popup/PopupItemActions.hpp"
#include "app/popup/PopupListPane.hpp"
#include "platform/foundation/Logger.hpp"
#include "tests/app/popup/PopupFixture.hpp"

#include <mutex>

namespace velmora::testing {

// Category services that answer from fields and record the writes asked of them.
class RecordingPanelServices : public PopupActionPanelServices {
public:
    CategoryAffordances categoryAffordances() override { return affordances; }
    bool writeCategory(const std::optional<std::string>& label, const std::string& itemID, bool persist,
                       bool supersedesRuleLabel) override {
        writes.push_back(itemID + "=" + label.value_or("<none>") + (persist ? " persist" : "") +
                         (supersedesRuleLabel ? " supersedes" : ""));
        // The entry is added before the answer, so a write refused through accepts = false still
        // shows up in the list.
        return accepts;
    }
    bool createSourceAppRule(const std::string& app, const std::string& category) override {
        rules.push_back(app + "->" + category);
        return accepts;
    }
    std::vector<QuickAction::TextTransform> applicableTransforms(const VelmoraItem& item) override {
        transformLookups.push_back(item.id);
        return transforms;
    }
    bool isAIWritingOffered() override { return aiOffered; }

    CategoryAffordances affordances;
    std::vector<QuickAction::TextTransform> transforms;
    bool aiOffered = false;
    bool accepts = true;
    std::vector<std::string> writes;
    std::vector<std::string> rules;
    std::vector<std::string> transformLookups;
};

// Log lines written while it lives.
class PanelLogCapture {
public:
    // The popup's fixtures keep the log quiet below faults; this listens from notices up.
    PanelLogCapture() {
        Logger::setMinimumLevel(LogLevel::notice);
        previous_ = Logger::setSink(
            [this](LogLevel, const std::string&, const std::string& category, const std::string& message) {
                // Keeps a line logged on another thread from changing the vector while lines()
                // copies it.
                std::lock_guard guard(mutex_);
                lines_.push_back(category + ": " + message);
            });
    }
    ~PanelLogCapture() {
        // The sink captures this object, so it has to be replaced before the mutex and the vector
        // are destroyed.
        Logger::setSink(previous_);
        Logger::setMinimumLevel(LogLevel::fault);
    }
    std::vector<std::string> lines() {
        std::lock_guard guard(mutex_);
        return lines_;
    }

private:
    Logger::Sink previous_;
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// A popup over text clips r0…r(n-1) (newest first) with recording panel
// services, and the actions performed read from the model's usage record.
class PanelFixture : public PopupFixture {
protected:
    void panelRows(int count) {
        std::vector<VelmoraItem> items;
        // r0 gets 100, r1 gets 99 and so on, which makes r0 the newest.
        for (int i = 0; i < count; ++i) items.push_back(clip("r" + std::to_string(i), 100 - i));
        adopt(items);
        makeModel();
        model->actionsPane().installActionPanelServices(services);
        // The usage record names each action the model performs on a clip.
        model->itemActions().recordItemAction = [this](const PopupItemAction& action) {
            ran.push_back(PopupItemActionCatalogue::id(action));
        };
        // The counter is not set back here, so a test takes its own starting value and checks the
        // difference.
        changeToken = model->actionsPane().actionPanelChanges().observe([this] { ++panelChanges; });
    }

    // The screen shared with the setting that hides clips on.
    void observeScreen() {
        defaults->set(ClipboardPopupViewModel::hideClipsWhileScreenSharingKey, DefaultsValue(true));
        screenObserved.set(true);
        runAll();
        // A failed assertion here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(model->listPane().isBeingObserved().get());
    }

    // An unknown id answers false, just like a clip that is not pinned.
    bool pinned(const std::string& id) const {
        for (const VelmoraItem& item : manager->clipboardItems()) {
            if (item.id == id) return item.isPinned;
        }
        return false;
    }

    std::int64_t revision() const { return model->actionsPane().actionPanelNonHighlightRevision().get(); }

    // With no panel open the list is empty, the same as for a panel without actions.
    std::vector<std::string> panelIDs() const {
        std::vector<std::string> ids;
        if (!model->actionsPane().actionPanel()) return ids;
        for (const PopupItemAction& action : model->actionsPane().actionPanel()->actions()) {
            ids.push_back(PopupItemActionCatalogue::id(action));
        }
        return ids;
    }

    std::shared_ptr<RecordingPanelServices> services = std::make_shared<RecordingPanelServices>();
    std::vector<std::string> ran;
    int panelChanges = 0;
    ObservationToken changeToken;
};

} // namespace velmora::testing
