#pragma once

#include "app/popup/PopupPasteStacking.hpp"
#include "platform/foundation/Logger.hpp"

namespace velmora {

// Stands in for the paste stack and multi-clip operations until they are
// built: nothing is queued or pasted, and the first use logs that they are
// unavailable, as does the first paste-stack event that finds no banner to show.
class UnavailablePopupPasteStacking final : public PopupPasteStacking {
public:
    void submitShiftReturn() override;
    bool handlePasteStackChord() override;
    void confirmPasteStackAppend(std::optional<long long> depth, std::optional<std::string> preview) override;
    void confirmPasteStackEmpty() override;
    void confirmPasteStackRefusedSecret(bool atDispense) override;
    void confirmPasteStackEntryMissing() override;

private:
    void refuse(const char* operation);

    const Logger logger_{"PopupPasteStacking"};
    bool logged_ = false;
};

} // namespace velmora
