#pragma once

#include "app/sync/peer/MultipeerLoopbackSelfTest.hpp"
#include "platform/foundation/ModalAlert.hpp"

#include <string>

namespace velmora {

// What `velmora --multipeer-selftest` says of its outcome: the lines on standard
// output (a verdict line that scripts and the road tests read, the detail and
// the time taken) and the alert a person sees on a desktop, titled in plain words.
struct NearbySelfTestReport {
    static std::string outputText(const MultipeerLoopbackSelfTest::Outcome& outcome);
    static ModalAlert alert(const MultipeerLoopbackSelfTest::Outcome& outcome);
};

} // namespace velmora
