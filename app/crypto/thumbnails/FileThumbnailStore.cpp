/*
 * Gets thumbnail PNG bytes from the provider, or reads a stored thumbnail back by retrieving its
 * sealed record, opening it and checking the result. A load whose retrieval or opening throws a
 * standard exception ends in nullopt, just like one that finds no picture.
 */
#include "app/crypto/thumbnails/FileThumbnailStore.hpp"

#include "platform/runtime/ResumeOn.hpp"

#include <algorithm>
#include <array>

namespace velmora {

namespace {

// The size is tested first so that the comparison cannot run past a short buffer; the eight
// signature bytes alone do not count as a picture.
bool isPNG(const Bytes& bytes) {
    static constexpr std::array<std::uint8_t, 8> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return bytes.size() > signature.size() && std::equal(signature.begin(), signature.end(), bytes.begin());
}

} // namespace

FileThumbnailStore::FileThumbnailStore(FileThumbnailProvider& provider, SecureStorageManager& storage, OpenRecord open,
                                       Executor& concurrent)
    : provider_(provider), storage_(storage), open_(std::move(open)), concurrent_(concurrent) {}

Task<std::optional<Bytes>> FileThumbnailStore::renderPNG(std::filesystem::path file, double width, double height,
                                                         double scale) {
    Task<std::optional<FileThumbnail>> rendering = provider_.thumbnail(file.string(), width, height, scale);
    auto thumbnail = co_await std::move(rendering);
    if (!thumbnail) co_return std::nullopt;
    co_return std::move(thumbnail->png);
}

Task<std::optional<Bytes>> FileThumbnailStore::load(std::string itemID) {
    std::optional<EncryptedData> record;
    try {
        Task<EncryptedData> reading = storage_.retrieve(identifier(itemID));
        record = co_await std::move(reading);
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
    // The record is opened on the concurrent executor, whichever thread the retrieval resumed on.
    co_await resumeOn(concurrent_);
    try {
        Bytes png = open_(*record);
        // A record can open correctly and still hold something other than a picture.
        if (!isPNG(png)) co_return std::nullopt;
        co_return png;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

} // namespace velmora
