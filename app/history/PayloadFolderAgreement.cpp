#include "app/history/PayloadFolderAgreement.hpp"

#include "platform/foundation/Files.hpp"

#include <sys/stat.h>

#include <sstream>
#include <string_view>

namespace velmora {

namespace {

// FNV-1a over the id, then a mixing step so that sums of many stay spread.
std::uint64_t agreementIDHash(std::string_view id, std::uint64_t basis) {
    std::uint64_t hash = basis;
    for (const char c : id) {
        hash ^= static_cast<std::uint8_t>(c);
        hash *= 0x100000001b3ULL;
    }
    hash ^= hash >> 30;
    hash *= 0xbf58476d1ce4e5b9ULL;
    hash ^= hash >> 27;
    hash *= 0x94d049bb133111ebULL;
    hash ^= hash >> 31;
    return hash;
}

std::string agreementLine(const PayloadFolderAgreement::Stamp& stamp) {
    std::ostringstream line;
    line << "1 " << stamp.device << ' ' << stamp.inode << ' ' << stamp.modifiedSeconds << ' '
         << stamp.modifiedNanoseconds << ' ' << stamp.rows << ' ' << stamp.digest << ' ' << stamp.secondDigest << '\n';
    return line.str();
}

} // namespace

void PayloadFolderAgreement::StoreDigest::add(std::string_view id) {
    ++rows_;
    digest_ += agreementIDHash(id, 0xcbf29ce484222325ULL);
    secondDigest_ ^= agreementIDHash(id, 0x84222325cbf29ce4ULL);
}

PayloadFolderAgreement::PayloadFolderAgreement(std::filesystem::path dataFolder, std::filesystem::path payloadFolder)
    : file_(std::move(dataFolder) / fileName), payloadFolder_(std::move(payloadFolder)) {}

std::optional<PayloadFolderAgreement::Stamp> PayloadFolderAgreement::now(const StoreDigest& store) const {
    struct stat st {};
    if (::lstat(payloadFolder_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    Stamp stamp;
    stamp.device = static_cast<std::uint64_t>(st.st_dev);
    stamp.inode = static_cast<std::uint64_t>(st.st_ino);
    stamp.modifiedSeconds = st.st_mtim.tv_sec;
    stamp.modifiedNanoseconds = st.st_mtim.tv_nsec;
    stamp.rows = store.rows();
    stamp.digest = store.digest();
    stamp.secondDigest = store.secondDigest();
    return stamp;
}

bool PayloadFolderAgreement::recorded(const Stamp& stamp) const {
    try {
        const auto bytes = Files::readFileIfPresent(file_, 512);
        if (!bytes) return false;
        const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
        return text == agreementLine(stamp);
    } catch (const std::exception&) {
        return false;
    }
}

void PayloadFolderAgreement::record(const Stamp& stamp, const StoreDigest& store,
                                    std::chrono::system_clock::time_point at) const noexcept {
    try {
        const std::optional<Stamp> after = now(store);
        const auto changed = std::chrono::system_clock::time_point(std::chrono::seconds(stamp.modifiedSeconds) +
                                                                   std::chrono::seconds(1));
        if (!after || *after != stamp || changed + settledFor > at) {
            forget();
            return;
        }
        Files::atomicWrite(file_, std::string_view(agreementLine(stamp)));
    } catch (const std::exception&) {
        forget();
    }
}

void PayloadFolderAgreement::forget() const noexcept {
    std::error_code ignored;
    std::filesystem::remove(file_, ignored);
}

} // namespace velmora
