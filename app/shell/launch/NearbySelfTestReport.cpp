/*
 * Renders one self-test outcome twice, as console text and as an alert. Both end with the same
 * elapsed-time suffix, and both choose pass or fail from outcome.success alone, so they cannot
 * disagree.
 */
#include "app/shell/launch/NearbySelfTestReport.hpp"

#include <cstdio>

namespace velmora {

namespace {

std::string nearbySelfTestElapsed(double seconds) {
    char elapsed[64];
    // 2.34 seconds becomes "Elapsed: 2.3s" after a blank line; snprintf truncates at the buffer
    // size.
    std::snprintf(elapsed, sizeof(elapsed), "\n\nElapsed: %.1fs", seconds);
    return elapsed;
}

} // namespace

std::string NearbySelfTestReport::outputText(const MultipeerLoopbackSelfTest::Outcome& outcome) {
    const std::string verdict = outcome.success ? "CLIP-5 Local Sync: PASS" : "CLIP-5 Local Sync: FAIL";
    return verdict + "\n" + outcome.detail + nearbySelfTestElapsed(outcome.elapsed);
}

ModalAlert NearbySelfTestReport::alert(const MultipeerLoopbackSelfTest::Outcome& outcome) {
    ModalAlert alert;
    alert.style = outcome.success ? ModalAlert::Style::informational : ModalAlert::Style::warning;
    alert.title = outcome.success ? "Nearby sync self test passed" : "Nearby sync self test failed";
    alert.informativeText = outcome.detail + nearbySelfTestElapsed(outcome.elapsed);
    alert.buttons = {"Quit"};
    return alert;
}

} // namespace velmora
