#pragma once

#include "app/popup/PopupPasteStacking.hpp"

namespace velmora {

class PopupMultiClip;

// The popup's paste-stack and multi-clip operations as several clips at once
// (PopupMultiClip) carries them out.
class ViewModelPasteStacking final : public PopupPasteStacking {
public:
    // `multiClip` outlives this object.
    explicit ViewModelPasteStacking(PopupMultiClip& multiClip) : multiClip_(multiClip) {}

    void submitShiftReturn() override;
    bool handlePasteStackChord() override;
    // A missing depth reads 0 and a missing preview reads empty.
    void confirmPasteStackAppend(std::optional<long long> depth, std::optional<std::string> preview) override;
    void confirmPasteStackEmpty() override;
    void confirmPasteStackRefusedSecret(bool atDispense) override;
    void confirmPasteStackEntryMissing() override;

private:
    PopupMultiClip& multiClip_;
};

} // namespace velmora
