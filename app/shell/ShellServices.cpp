/*
 * The default harness factory: it ignores the shell's part and answers null.
 */
#include "app/shell/ShellServices.hpp"

#include "app/shell/SelfTestShellPart.hpp"

namespace velmora {

std::shared_ptr<SelfTestHarness> ShellServices::makeSelfTestHarness(SelfTestShellPart shell) {
    (void)shell;
    return nullptr;
}

} // namespace velmora
