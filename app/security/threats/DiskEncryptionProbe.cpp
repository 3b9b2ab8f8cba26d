/*
 * Finds the device number of the data folder and walks the device stack that sysfs describes, from
 * that device down to the ones it is built on. The recursive walk gives one of three answers per
 * layer, which are then mapped to the public status. No state is kept between calls, and the
 * sysroot argument lets the same walk run over a directory tree other than the real one.
 */
#include "app/security/threats/DiskEncryptionProbe.hpp"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>
#include <string>
#include <system_error>

namespace velmora {

namespace {

enum class LayerAnswer { encrypted, plain, unreadable };

// Device stacks are shallow; the bound only stops a looping fake tree.
constexpr int maximumProbeDepth = 16;

// An encrypted layer ends the walk at once and outranks an unreadable one. For example, a logical
// volume dm-1 whose slaves list holds dm-0, with a uuid starting "CRYPT-", is encrypted through
// dm-0.
LayerAnswer probeLayer(const std::filesystem::path& node, const std::filesystem::path& classBlock, int depth) {
    std::error_code error;
    if (depth > maximumProbeDepth || !std::filesystem::is_directory(node, error)) return LayerAnswer::unreadable;
    bool unreadable = false;
    const auto uuidFile = node / "dm" / "uuid";
    if (std::filesystem::exists(uuidFile, error)) {
        std::ifstream in(uuidFile);
        std::string uuid;
        // An empty uuid file fails in getline too, so it counts as unreadable and not as plain.
        if (!in || !std::getline(in, uuid)) {
            unreadable = true;
        } else if (uuid.rfind("CRYPT-", 0) == 0) {
            return LayerAnswer::encrypted;
        }
    } else if (error) {
        unreadable = true;
    }
    const auto slaves = node / "slaves";
    if (std::filesystem::is_directory(slaves, error)) {
        std::filesystem::directory_iterator entries(slaves, error);
        if (error) return LayerAnswer::unreadable;
        for (const auto& entry : entries) {
            // Entries in slaves carry just the name of the lower device; its own node is looked up
            // under class/block.
            const auto below = probeLayer(classBlock / entry.path().filename(), classBlock, depth + 1);
            if (below == LayerAnswer::encrypted) return LayerAnswer::encrypted;
            if (below == LayerAnswer::unreadable) unreadable = true;
        }
    }
    // Plain needs every layer visited to have been readable; one doubt makes the answer
    // unreadable.
    return unreadable ? LayerAnswer::unreadable : LayerAnswer::plain;
}

} // namespace

FileVaultStatus DiskEncryptionProbe::statusOfDevice(unsigned major, unsigned minor,
                                                    const std::filesystem::path& sysroot) {
    const auto sys = sysroot / "sys";
    // Device 8:1 is looked up as sys/dev/block/8:1.
    const auto node = sys / "dev" / "block" / (std::to_string(major) + ":" + std::to_string(minor));
    switch (probeLayer(node, sys / "class" / "block", 0)) {
    case LayerAnswer::encrypted:
        return FileVaultStatus::on;
    case LayerAnswer::plain:
        return FileVaultStatus::off;
    case LayerAnswer::unreadable:
        break;
    }
    return FileVaultStatus::undetermined;
}

FileVaultStatus DiskEncryptionProbe::detectBlocking(const std::filesystem::path& dataFolder,
                                                    const std::filesystem::path& sysroot) {
    struct stat info {};
    if (::stat(dataFolder.c_str(), &info) != 0) return FileVaultStatus::undetermined;
    return statusOfDevice(major(info.st_dev), minor(info.st_dev), sysroot);
}

} // namespace velmora
