/*
 * Joins a stamp of the payload folder with the count and digests of the store's ids, and leaves
 * keeping and comparing them to a FolderStampRecord. A caller takes now() before it reads the
 * folder and passes that same stamp to record() afterwards.
 */
#include "app/history/PayloadFolderAgreement.hpp"

#include <array>
#include <string_view>

namespace velmora {

PayloadFolderAgreement::PayloadFolderAgreement(std::filesystem::path dataFolder, std::filesystem::path payloadFolder)
    : record_(std::move(dataFolder) / fileName, std::move(payloadFolder)) {}

namespace {

// Writing and comparing both take the numbers from here, so their order cannot differ between the
// two.
std::array<std::uint64_t, 3> storeNumbers(const PayloadFolderAgreement::Stamp& stamp) {
    return {stamp.rows, stamp.digest, stamp.secondDigest};
}

} // namespace

std::optional<PayloadFolderAgreement::Stamp> PayloadFolderAgreement::now(const StoreDigest& store) const {
    const std::optional<FolderStamp> folder = record_.now();
    if (!folder) return std::nullopt;
    return Stamp{*folder, store.rows(), store.digest(), store.secondDigest()};
}

bool PayloadFolderAgreement::recorded(const Stamp& stamp) const {
    return record_.recorded(stamp.folder, storeNumbers(stamp));
}

void PayloadFolderAgreement::record(const Stamp& stamp, const StoreDigest& store,
                                    std::chrono::system_clock::time_point at) const noexcept {
    // The store's numbers are those of the stamp: only the folder can have moved since.
    if (stamp.rows != store.rows() || stamp.digest != store.digest() || stamp.secondDigest != store.secondDigest()) {
        // An earlier record goes too, so that the next launch reads the folder.
        forget();
        return;
    }
    record_.record(stamp.folder, storeNumbers(stamp), at);
}

void PayloadFolderAgreement::forget() const noexcept { record_.forget(); }

} // namespace velmora
