#include "app/shell/ShellServices.hpp"

#include "app/shell/assembly/SelfTestParts.hpp"

namespace velmora {

std::shared_ptr<SelfTestHarness> ShellServices::makeSelfTestHarness(SelfTestShellPart shell) {
    (void)shell;
    return nullptr;
}

} // namespace velmora
