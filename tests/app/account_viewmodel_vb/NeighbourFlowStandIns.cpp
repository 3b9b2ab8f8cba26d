// Stand-ins for three members that other account flows define (the master-password prompt, the
// e-mailed-code prompt and the Secret Key state). They are weak: when the program links the
// flows' own definitions, those are used instead. Each records that it was asked, so the tests
// see which prompt a flow opened.
#include "tests/app/account_viewmodel_vb/NeighbourFlowStandIns.hpp"

namespace velmora {

namespace testing {
NeighbourFlowCalls& neighbourFlowCalls() {
    static NeighbourFlowCalls calls;
    return calls;
}
} // namespace testing

__attribute__((weak)) void AccountViewModel::askForMasterPassword(ReauthAction before) {
    ++testing::neighbourFlowCalls().masterPasswordPrompts;
    reauthError.set(std::nullopt);
    pendingReauthAction.set(std::move(before));
}

__attribute__((weak)) Task<void> AccountViewModel::askForPasswordlessReauth(ReauthAction before) {
    ++testing::neighbourFlowCalls().emailCodePrompts;
    pendingReauthAction.set(std::move(before));
    co_return;
}

__attribute__((weak)) Task<void> AccountViewModel::refreshCurrentSecretKeyState() {
    ++testing::neighbourFlowCalls().secretKeyRefreshes;
    co_return;
}

} // namespace velmora
