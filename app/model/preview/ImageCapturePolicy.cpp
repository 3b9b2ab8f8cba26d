/*
 * Holds a clip's images to a byte cap, counting the main image together with its alternate
 * encodings in customData. Alternates are given up first, and the main image goes only when it
 * exceeds the cap by itself or images are excluded. The cap comes from user defaults, where a
 * version number tells an old default from a chosen value.
 */
#include "app/model/preview/ImageCapturePolicy.hpp"

#include <algorithm>
#include <vector>

namespace velmora {

namespace {

const std::string maxImageSizeKey = "MaxImageSize";
const std::string versionKey = "ImageCapturePolicyDefaultsVersion";

std::optional<std::int64_t> storedInteger(const UserDefaults& defaults, const std::string& key) {
    const auto value = defaults.objectForKey(key);
    if (!value) return std::nullopt;
    // A stored value of another type counts as not set, so the callers use their defaults.
    if (const auto* integer = value->getIf<std::int64_t>()) return *integer;
    return std::nullopt;
}

} // namespace

ImageCapturePolicy::Outcome ImageCapturePolicy::apply(ClipboardData& data, const std::set<std::string>& imageTypeIdentifiers,
                                                      std::int64_t maxBytes, bool excludeImages) {
    std::vector<std::pair<std::string, std::int64_t>> alternatives;
    std::set<std::string> siblingKeys;
    std::int64_t total = data.image ? static_cast<std::int64_t>(data.image->size()) : 0;
    const std::int64_t mainSize = total;
    for (const auto& [type, bytes] : data.customData) {
        if (!imageTypeIdentifiers.count(type)) continue;
        alternatives.emplace_back(type, static_cast<std::int64_t>(bytes.size()));
        siblingKeys.insert(type);
        total += static_cast<std::int64_t>(bytes.size());
    }
    if (excludeImages) {
        if (total <= 0) return Unchanged{};
        dropAllImages(data, siblingKeys);
        return ImagesExcluded{total};
    }
    // A cap of 0 or less means no limit, which is what maxImageBytes() returns for a stored value
    // of 0 or less.
    if (maxBytes <= 0 || total <= maxBytes) return Unchanged{};
    // Dropping alternates could not bring the total under the cap here, so everything goes.
    if (mainSize > maxBytes) {
        dropAllImages(data, siblingKeys);
        return ExceedsCap{total};
    }
    // Largest first, so that the fewest are dropped. With a cap of 10, a main image of 4 and
    // alternates of 5, 3 and 2, the total is 14; dropping the 5 leaves 9 and the loop stops.
    std::stable_sort(alternatives.begin(), alternatives.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    DroppedAlternates dropped{0, 0};
    for (const auto& [type, size] : alternatives) {
        if (total <= maxBytes) break;
        data.customData.erase(type);
        total -= size;
        ++dropped.count;
        dropped.bytes += size;
    }
    return dropped;
}

void ImageCapturePolicy::dropAllImages(ClipboardData& data, const std::set<std::string>& siblingKeys) {
    data.image.reset();
    data.imageFormatRaw.reset();
    data.ocrResult.reset();
    for (const auto& key : siblingKeys) data.customData.erase(key);
    data.contentTypes.erase(ClipboardContentType::image);
    // Other custom data may remain, and the clip then keeps its custom type.
    if (data.customData.empty()) data.contentTypes.erase(ClipboardContentType::custom);
}

std::int64_t ImageCapturePolicy::maxImageBytes(const UserDefaults& defaults) {
    const auto stored = storedInteger(defaults, maxImageSizeKey);
    if (!stored) return defaultMaxImageMB * megabyte;
    if (*stored <= 0) return 0;
    // Limiting the megabytes before multiplying keeps a huge stored number from overflowing.
    return std::min(*stored, largestMaxImageMB) * megabyte;
}

std::int64_t ImageCapturePolicy::storedMaxImageMB(const UserDefaults& defaults) {
    const auto stored = storedInteger(defaults, maxImageSizeKey);
    if (!stored) return defaultMaxImageMB;
    const auto version = storedInteger(defaults, versionKey).value_or(0);
    // Gives the value migrateLegacyDefaultCap() would leave, without writing it. At version 1 a
    // stored 10 is kept and only 50 is replaced.
    if (version <= 0 && (*stored == 10 || *stored == 50)) return defaultMaxImageMB;
    if (version == 1 && *stored == 50) return defaultMaxImageMB;
    return *stored;
}

bool ImageCapturePolicy::migrateLegacyDefaultCap(UserDefaults& defaults) {
    const auto version = storedInteger(defaults, versionKey).value_or(0);
    if (version > 1) return false;
    bool changed = false;
    if (const auto stored = storedInteger(defaults, maxImageSizeKey); stored && (*stored == 50 || (*stored == 10 && version != 1))) {
        defaults.set(maxImageSizeKey, DefaultsValue(defaultMaxImageMB));
        changed = true;
    }
    // Written even when the cap was left alone, so a 10 or 50 chosen later is not replaced.
    defaults.set(versionKey, DefaultsValue(2));
    return changed;
}

} // namespace velmora
