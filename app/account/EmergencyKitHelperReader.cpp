/*
 * Hands a kit PDF to a separate helper process and turns its reply into pages. pages() screens the
 * data, starts a HelperProcess, exchanges the bytes for an answer, waits for the exit and lets
 * EmergencyKitPagesWire decode the result. A failed step ends in an absent value, and the two
 * members are only read there, so calls share no changing state.
 */
#include "app/account/EmergencyKitHelperReader.hpp"

#include "app/account/EmergencyKitFileIntake.hpp"
#include "app/account/EmergencyKitPagesWire.hpp"
#include "platform/foundation/HelperProcess.hpp"
#include "platform/foundation/Logger.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <system_error>

namespace velmora {

namespace {

const Logger& helperReaderLogger() {
    static const Logger logger("EmergencyKitHelperReader");
    return logger;
}

} // namespace

EmergencyKitHelperReader::EmergencyKitHelperReader(std::filesystem::path helper, std::chrono::milliseconds timeLimit)
    : helper_(std::move(helper)), timeLimit_(timeLimit) {}

std::filesystem::path EmergencyKitHelperReader::helperBesideExecutable() {
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return executable.parent_path() / helperName;
}

std::shared_ptr<const EmergencyKitPDFReader> EmergencyKitHelperReader::makeForThisProgram() {
    return std::make_shared<const EmergencyKitHelperReader>(helperBesideExecutable());
}

std::optional<std::vector<EmergencyKitPDFReader::Page>> EmergencyKitHelperReader::pages(const Bytes& data) const {
    const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    if (data.empty() || data.size() > EmergencyKitPagesWire::maxInputBytes || !EmergencyKitFileIntake::startsAsPDF(text)) {
        return std::nullopt;
    }
    // One steady-clock instant bounds both the exchange and the wait for the exit: if the exchange
    // uses 9 of 10 seconds, finish has 1 left.
    const auto deadline = std::chrono::steady_clock::now() + timeLimit_;
    HelperProcess child;
    if (helper_.empty() || !child.start(helper_)) {
        helperReaderLogger().error("The Emergency Kit reading helper could not be started");
        return std::nullopt;
    }
    std::string answer;
    const bool exchanged = child.exchange(data, answer, EmergencyKitPagesWire::maxAnswerBytes, deadline);
    // finish runs even after a failed exchange and is told of that failure. An answer that arrived
    // whole is still dropped unless the exit was clean.
    const bool cleanExit = child.finish(!exchanged, deadline);
    if (!exchanged || !cleanExit) {
        helperReaderLogger().notice("A kit file could not be read within the helper's limits");
        return std::nullopt;
    }
    std::optional<EmergencyKitPagesWire::Answer> decoded = EmergencyKitPagesWire::decode(answer);
    if (!decoded) {
        helperReaderLogger().notice("The Emergency Kit reading helper gave an answer that could not be read");
        return std::nullopt;
    }
    // An 'N' answer decodes successfully but holds no pages, so it comes back as absent here.
    return std::move(decoded->pages);
}

} // namespace velmora
