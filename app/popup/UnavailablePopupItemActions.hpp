#pragma once

#include "app/popup/PopupItemActions.hpp"
#include "platform/foundation/Logger.hpp"

namespace velmora {

// Stands in for the item actions until they are built: every operation is
// refused (nothing pinned, pasted, deleted or opened) and the first use logs
// that they are unavailable. The secret test is the real one.
class UnavailablePopupItemActions final : public PopupItemActions {
public:
    bool togglePinForSelectedItem() override;
    void pasteItem(const VelmoraItem& item) override;
    bool pasteUnpinnedItem(int position) override;
    bool deleteSelectedItem() override;
    bool deleteMultiSelection() override;
    bool offerBulkDelete() override;
    bool openActionPanel() override;
    void closeActionPanel(bool animated) override;
    void moveActionSelection(int delta) override;
    void runSelectedAction() override;
    void runPanelShortcut(const std::string& character, bool withShift) override;
    std::optional<bool> handlePointerMenuKey(const PopupKeyEvent& event) override;
    void rehideRevealedSecretsOnSelectionChange(const std::optional<std::string>& previousID) override;
    void clearRevealedSecrets() override;
    bool isSecret(const VelmoraItem& item) override;

    // How many operations were refused.
    int refusals() const { return refusals_; }

private:
    void refuse(const char* operation);

    const Logger logger_{"PopupItemActions"};
    bool logged_ = false;
    int refusals_ = 0;
};

} // namespace velmora
