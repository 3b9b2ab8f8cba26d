#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// How the process came up: whether the build is in order (or runs its keys in
// testing mode), and whether the encrypted payload folder exists. Evaluated
// once near the end of start-up and kept by the composition root.
struct BootReport {
    enum class BuildIntegrity { signed_, unsigned_, testHarness };
    enum class ContainerState { present, missing };
    enum class Fault { unsignedBuild, testHarnessKeychain, encryptedDataContainerMissing };

    BuildIntegrity integrity = BuildIntegrity::signed_;
    ContainerState encryptedDataContainer = ContainerState::present;

    // The faults, the integrity fault first; empty on a healthy launch.
    std::vector<Fault> faults() const;
    // "integrity=signed container=present faults=none"
    std::string summaryLine() const;

    // There is no code signing on Linux: a build counts as signed. `testingMode`
    // is the keychain's testing mode; `encryptedDataFolderExists` whether
    // anything exists at the data folder's "EncryptedData".
    static BootReport evaluate(bool signatureValid, bool testingMode, bool encryptedDataFolderExists);

    static std::string_view rawValue(BuildIntegrity value);
    static std::string_view rawValue(ContainerState value);
    static std::string_view rawValue(Fault value);
    static std::optional<BuildIntegrity> buildIntegrity(std::string_view raw);
    static std::optional<ContainerState> containerState(std::string_view raw);
    static std::optional<Fault> fault(std::string_view raw);

    bool operator==(const BootReport&) const = default;
};

} // namespace velmora
