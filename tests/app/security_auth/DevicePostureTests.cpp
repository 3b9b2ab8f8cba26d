/*
 * Checks how disk encryption is read from the stack of block devices and how the result is worded
 * for the user. The first test builds a small sysfs tree in a temporary folder and has the probe
 * walk from a device number down through its layers. The second feeds statuses and key states
 * straight into DevicePostureModel and looks at the rows. In both, something that could not be
 * found out must stay undetermined or neutral and must not pass for encrypted.
 */
#include "app/security/threats/DevicePostureModel.hpp"
#include "app/security/threats/DiskEncryptionProbe.hpp"
#include "support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

// A fake /sys: block devices under sys/class/block, reached from sys/dev/block/M:m.
class FakeSys {
public:
    // With an empty dmUUID no dm folder is made, so the node looks like an ordinary disk or
    // partition. A majorMinor may be used once per tree, since creating the same link again
    // throws.
    fs::path device(const std::string& name, const std::string& majorMinor, const std::string& dmUUID = {}) {
        const auto node = folder.path() / "sys" / "class" / "block" / name;
        fs::create_directories(node);
        if (!dmUUID.empty()) {
            fs::create_directories(node / "dm");
            // The line break at the end is kept, as in a real sysfs attribute, so a reader has to
            // cope with it.
            std::ofstream(node / "dm" / "uuid") << dmUUID << "\n";
        }
        fs::create_directories(folder.path() / "sys" / "dev" / "block");
        fs::create_directory_symlink(node, folder.path() / "sys" / "dev" / "block" / majorMinor);
        return node;
    }
    // The entry is an empty file and not a link as in real sysfs, so only its name leads to the
    // lower device. That device must have been made under the same name.
    void slave(const fs::path& upper, const std::string& lowerName) {
        fs::create_directories(upper / "slaves");
        std::ofstream(upper / "slaves" / lowerName);
    }
    FileVaultStatus status(unsigned major, unsigned minor) const {
        // The temporary folder takes the place of the file system root, so the probe looks for sys
        // below it.
        return DiskEncryptionProbe::statusOfDevice(major, minor, folder.path());
    }
    TemporaryFolder folder;
};

TEST(DiskEncryptionProbe, ReadsTheDeviceStackUnderTheDataFolder) {
    FakeSys sys;
    // A plain partition of a plain disk.
    const auto sda2 = sys.device("sda2", "8:2");
    std::ofstream(sda2 / "partition") << "2\n";
    // LUKS directly on a partition.
    sys.device("nvme0n1p3", "259:3");
    const auto luks = sys.device("dm-0", "253:0", "CRYPT-LUKS2-0123456789abcdef-luks-root");
    sys.slave(luks, "nvme0n1p3");
    // LVM on LUKS: the logical volume's own uuid is LVM-, the layer below is CRYPT-.
    const auto lv = sys.device("dm-1", "253:1", "LVM-AbCdEf0123");
    // For 253:1 the walk goes from dm-1, whose own uuid says nothing of encryption, to dm-0, whose
    // CRYPT- uuid gives on. For 253:2 it ends at sdb1 without such a layer and gives off.
    sys.slave(lv, "dm-0");
    // LVM without encryption.
    sys.device("sdb1", "8:17");
    const auto plainLV = sys.device("dm-2", "253:2", "LVM-Plain");
    sys.slave(plainLV, "sdb1");
    // A layer whose uuid cannot be read.
    const auto broken = sys.device("dm-3", "253:3");
    // Making uuid a folder means that it exists but cannot be read as a file. The expected answer
    // is undetermined, since an unreadable layer might be the encrypted one.
    fs::create_directories(broken / "dm" / "uuid");

    struct Case {
        const char* name;
        unsigned major;
        unsigned minor;
        FileVaultStatus expected;
    };
    // 0:45 has no link under sys/dev/block, so there is no stack to walk; this must not be
    // reported as off.
    for (const Case c :
         {Case{"plain partition", 8, 2, FileVaultStatus::off}, Case{"dm-crypt", 253, 0, FileVaultStatus::on},
          Case{"LVM on LUKS", 253, 1, FileVaultStatus::on}, Case{"plain LVM", 253, 2, FileVaultStatus::off},
          Case{"unreadable uuid", 253, 3, FileVaultStatus::undetermined},
          Case{"device the kernel does not list (tmpfs, btrfs)", 0, 45, FileVaultStatus::undetermined}}) {
        EXPECT_EQ(sys.status(c.major, c.minor), c.expected) << c.name;
    }
    // Here the data folder itself is missing, so no device number can be had from it and the
    // result is undetermined as well.
    EXPECT_EQ(DiskEncryptionProbe::detectBlocking(sys.folder.path() / "missing", sys.folder.path()),
              FileVaultStatus::undetermined);
}

TEST(DevicePostureModel, RowsNeverShowAnythingButOnAsGoodAndNameNoMacFeatures) {
    for (const auto status : {FileVaultStatus::on, FileVaultStatus::off, FileVaultStatus::undetermined}) {
        const auto row = DevicePostureModel::fileVaultRow(status);
        // Comparing the two conditions checks both directions: on must be good, and neither off
        // nor undetermined may be.
        EXPECT_EQ(row.severity == PostureSeverity::good, status == FileVaultStatus::on);
        EXPECT_FALSE(row.offersSettingsLink) << "there is no settings page to open here";
    }
    EXPECT_EQ(DevicePostureModel::fileVaultRow(FileVaultStatus::undetermined).value, "Unknown");
    EXPECT_EQ(DevicePostureModel::fileVaultRow(FileVaultStatus::undetermined).severity, PostureSeverity::neutral);
    EXPECT_FALSE(DevicePostureModel::privacySecuritySettingsURL);

    // An unknown state is shown as still being checked, with no detail that could be read as a
    // finding.
    const auto checking = DevicePostureModel::keyStorageRow(KeyProtectionState::unknown);
    EXPECT_EQ(checking.value, "Checking\u2026");
    EXPECT_FALSE(checking.detail);

    for (const auto state : {KeyProtectionState::enclaveWrapped, KeyProtectionState::keychainOnlyNoEnclave,
                             KeyProtectionState::keychainOnlyAfterFailure, KeyProtectionState::keychainInLoginKeychain,
                             KeyProtectionState::unknown}) {
        const auto row = DevicePostureModel::keyStorageRow(state);
        // A missing detail is searched as an empty string, which contains none of the words.
        for (const auto& text : {row.value, row.detail.value_or("")}) {
            // The search respects case, and "Mac " ends in a space so that a word like "Machine"
            // does not match.
            for (const char* claim : {"FileVault", "Secure Enclave", "macOS", "Mac ", "Keychain"}) {
                EXPECT_EQ(text.find(claim), std::string::npos) << caseName(state) << ": " << text;
            }
        }
    }
}

} // namespace
} // namespace velmora::testing
