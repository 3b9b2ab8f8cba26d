#pragma once

#include "app/security/threats/DevicePostureModel.hpp"

#include <filesystem>

namespace velmora {

// Tells whether the data folder lies on an encrypted block device, from the
// kernel's view of the device stack under <sysroot>/sys: the folder's device
// is encrypted when it, or any device below it (followed through `slaves/`,
// as with LVM on LUKS), is a device-mapper target whose uuid starts
// "CRYPT-". A plain disk or partition with no such layer is `off`; a device
// the kernel does not list (network and virtual file systems) or a file that
// cannot be read gives `undetermined`. Blocks on file reads: call it off the
// main thread. Throws nothing and logs nothing.
namespace DiskEncryptionProbe {

FileVaultStatus detectBlocking(const std::filesystem::path& dataFolder, const std::filesystem::path& sysroot = "/");
FileVaultStatus statusOfDevice(unsigned major, unsigned minor, const std::filesystem::path& sysroot = "/");

} // namespace DiskEncryptionProbe

} // namespace velmora
