/*
 * Turns three start-up checks into a small value and renders it as text. evaluate() sets the two
 * states, faults() derives its list from them afresh on each call, and summaryLine() prints both
 * states and the faults through the rawValue() overloads. The lookups from text go the other way
 * by comparing against rawValue(), so a changed spelling applies in both directions.
 */
#include "app/diagnostics/BootReport.hpp"

namespace velmora {

// The two integrity tests exclude each other and the container test is independent, so the list
// holds at most two entries.
std::vector<BootReport::Fault> BootReport::faults() const {
    std::vector<Fault> result;
    if (integrity == BuildIntegrity::unsigned_) result.push_back(Fault::unsignedBuild);
    if (integrity == BuildIntegrity::testHarness) result.push_back(Fault::testHarnessKeychain);
    if (encryptedDataContainer == ContainerState::missing) result.push_back(Fault::encryptedDataContainerMissing);
    return result;
}

std::string BootReport::summaryLine() const {
    // An unsigned build without the folder gives "integrity=unsigned container=missing
    // faults=unsignedBuild,encryptedDataContainerMissing".
    std::string line = "integrity=" + std::string(rawValue(integrity)) + " container=" +
                       std::string(rawValue(encryptedDataContainer)) + " faults=";
    const auto found = faults();
    if (found.empty()) return line + "none";
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (i > 0) line += ",";
        line += rawValue(found[i]);
    }
    return line;
}

BootReport BootReport::evaluate(bool signatureValid, bool testingMode, bool encryptedDataFolderExists) {
    BootReport report;
    // An invalid signature outranks testing mode: evaluate(false, true, true) reports unsigned_,
    // and the report then holds no sign of testing mode.
    report.integrity = !signatureValid ? BuildIntegrity::unsigned_
                       : testingMode   ? BuildIntegrity::testHarness
                                       : BuildIntegrity::signed_;
    report.encryptedDataContainer = encryptedDataFolderExists ? ContainerState::present : ContainerState::missing;
    return report;
}

std::string_view BootReport::rawValue(BuildIntegrity value) {
    switch (value) {
    case BuildIntegrity::signed_: return "signed";
    case BuildIntegrity::unsigned_: return "unsigned";
    case BuildIntegrity::testHarness: return "testHarness";
    }
    // Reached by a value outside the enumerators, such as a cast integer; it reads as unsigned,
    // not as signed.
    return "unsigned";
}

std::string_view BootReport::rawValue(ContainerState value) {
    return value == ContainerState::present ? "present" : "missing";
}

std::string_view BootReport::rawValue(Fault value) {
    switch (value) {
    case Fault::unsignedBuild: return "unsignedBuild";
    case Fault::testHarnessKeychain: return "testHarnessKeychain";
    case Fault::encryptedDataContainerMissing: return "encryptedDataContainerMissing";
    }
    return "unsignedBuild";
}

std::optional<BootReport::BuildIntegrity> BootReport::buildIntegrity(std::string_view raw) {
    // The match is exact, so "Signed" gives nullopt. A new enumerator has to join this list as
    // well as the switch, or its text cannot be read back.
    for (auto value : {BuildIntegrity::signed_, BuildIntegrity::unsigned_, BuildIntegrity::testHarness}) {
        if (rawValue(value) == raw) return value;
    }
    return std::nullopt;
}

std::optional<BootReport::ContainerState> BootReport::containerState(std::string_view raw) {
    for (auto value : {ContainerState::present, ContainerState::missing}) {
        if (rawValue(value) == raw) return value;
    }
    return std::nullopt;
}

std::optional<BootReport::Fault> BootReport::fault(std::string_view raw) {
    for (auto value : {Fault::unsignedBuild, Fault::testHarnessKeychain, Fault::encryptedDataContainerMissing}) {
        if (rawValue(value) == raw) return value;
    }
    return std::nullopt;
}

} // namespace velmora
