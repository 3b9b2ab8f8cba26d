/*
 * Holds two colour lists and a current colour, mirrors the lists to the settings as JSON bytes and
 * drives the colour panel. A change to a list alters the vector first, then calls announceChange()
 * and then saveColorData(). The panel answers through two handlers: picks reach colorChanged()
 * directly, while closing reaches colorPanelClosed() by way of the main executor. Subscribers get
 * a bare signal and read the new state through the accessors.
 */
#include "app/model/color/ColorManager.hpp"

#include "app/model/json/DecodingError.hpp"
#include "app/model/json/JsonCoding.hpp"
#include "platform/foundation/FoundationJSONWriter.hpp"

#include <algorithm>

namespace velmora {

namespace {

// An encoding error becomes nullopt, which saveColorData() takes as "write nothing" for that list.
std::optional<Bytes> encodeList(const std::vector<ColorInfo>& list) {
    Json array = Json::array();
    for (const ColorInfo& color : list) array.push_back(color.toJson());
    try {
        const std::string text = JsonCoding::encode(array);
        return Bytes(text.begin(), text.end());
    } catch (const FoundationJSONWriter::EncodingError&) {
        return std::nullopt;
    }
}

// All or nothing: one entry that throws DecodingError discards the whole list, so a half-read list
// never replaces the one in memory.
std::optional<std::vector<ColorInfo>> decodeList(const Bytes& data) {
    try {
        const Json json = JsonCoding::parse(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
        if (!json.is_array()) return std::nullopt;
        std::vector<ColorInfo> list;
        list.reserve(json.size());
        for (std::size_t i = 0; i < json.size(); ++i) list.push_back(ColorInfo::fromJson(json[i], std::to_string(i)));
        return list;
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

// Compares text, not colour values: "FF0000" and "ff0000" count as two entries.
bool sameHex(const ColorInfo& a, const ColorInfo& b) {
    return a.hexString == b.hexString;
}

} // namespace

std::shared_ptr<ColorManager> ColorManager::create(Dependencies dependencies) {
    // The manager must be owned by a shared_ptr before the handlers are set up, because
    // weak_from_this() yields an empty pointer until then. The constructor is private, which rules
    // out make_shared here.
    std::shared_ptr<ColorManager> manager(new ColorManager(std::move(dependencies)));
    manager->loadColorData();
    manager->setupColorPanelNotifications();
    return manager;
}

ColorManager::ColorManager(Dependencies dependencies) : dependencies_(std::move(dependencies)) {}

ColorManager::~ColorManager() {
    // The panel is held by reference and must outlive the manager; empty handlers replace the
    // closures that were made for it.
    dependencies_.colorPanel.setWillCloseHandler({});
    dependencies_.colorPanel.setColorChangedHandler({});
}

Subscription ColorManager::subscribe(Executor& deliverOn, std::function<void()> onChange) {
    return changes_.subscribe(deliverOn, [onChange = std::move(onChange)](const std::uint64_t&) { onChange(); });
}

void ColorManager::announceChange() {
    // The number carries no meaning for subscribers; it only has to differ from the one before.
    changes_.set(changes_.get() + 1);
}

void ColorManager::openColorPanel(std::optional<RGBAColor> color) {
    ColorPanelPresenting& panel = dependencies_.colorPanel;
    // Opening with a colour announces twice: once here for the colour and once below for the
    // visibility.
    if (color) {
        currentColor_ = *color;
        announceChange();
    }
    panel.setColor(currentColor_);
    // The weak pointer keeps the panel from extending the manager's life. The handler stays
    // installed after closing and is replaced at the next opening.
    panel.setColorChangedHandler([weak = weak_from_this()](const RGBAColor& picked) {
        if (auto self = weak.lock()) self->colorChanged(picked);
    });
    panel.makeKeyAndOrderFront();
    isColorPanelVisible_ = true;
    announceChange();
    logger_.info("Color panel opened");
}

void ColorManager::closeColorPanel() {
    dependencies_.colorPanel.orderOut();
    // orderOut() does not trigger the will-close handler, so the flag has to be cleared here.
    isColorPanelVisible_ = false;
    announceChange();
    logger_.debug("Color panel closed");
}

void ColorManager::colorChanged(const RGBAColor& color) {
    currentColor_ = color;
    announceChange();
    logger_.debug("Color changed to: {}", {priv(currentColor_.hexString())});
}

void ColorManager::setupColorPanelNotifications() {
    // The closing is handled in a later task, and the pointer is locked only when that task runs,
    // so a manager destroyed in between is skipped. The capture of main binds to the executor
    // itself, not to the manager's member.
    dependencies_.colorPanel.setWillCloseHandler([weak = weak_from_this(), &main = dependencies_.main] {
        main.post([weak] {
            if (auto self = weak.lock()) self->colorPanelClosed();
        });
    });
}

void ColorManager::colorPanelClosed() {
    isColorPanelVisible_ = false;
    announceChange();
    logger_.debug("Color panel closed notification received");
}

void ColorManager::addToHistory(const ColorInfo& color) {
    const auto existing = std::find_if(colorHistory_.begin(), colorHistory_.end(),
                                       [&](const ColorInfo& entry) { return sameHex(entry, color); });
    // Erasing before inserting turns a repeat into a move: adding C to [A, B, C] gives [C, A, B].
    // With 50 other entries present, the insertion makes 51 and the last, oldest one is cut.
    if (existing != colorHistory_.end()) colorHistory_.erase(existing);
    colorHistory_.insert(colorHistory_.begin(), color);
    if (colorHistory_.size() > maxHistorySize) colorHistory_.resize(maxHistorySize);
    announceChange();
    saveColorData();
    logger_.debug("Added color to history: {}", {priv(color.hexString)});
}

void ColorManager::addToFavorites(const ColorInfo& color) {
    // A repeat keeps its old position and causes neither an announcement nor a write.
    if (std::any_of(favoriteColors_.begin(), favoriteColors_.end(),
                    [&](const ColorInfo& entry) { return sameHex(entry, color); })) {
        return;
    }
    favoriteColors_.push_back(color);
    // New favourites go to the back, so the front entry is the oldest and makes room for the 21st.
    if (favoriteColors_.size() > maxFavoritesSize) favoriteColors_.erase(favoriteColors_.begin());
    announceChange();
    saveColorData();
    logger_.info("Added color to favorites: {}", {priv(color.hexString)});
}

void ColorManager::removeFromFavorites(const ColorInfo& color) {
    // Removes every match; the announcement and the write follow even when nothing matched.
    std::erase_if(favoriteColors_, [&](const ColorInfo& entry) { return sameHex(entry, color); });
    announceChange();
    saveColorData();
    logger_.debug("Removed color from favorites: {}", {priv(color.hexString)});
}

void ColorManager::clearHistory() {
    colorHistory_.clear();
    announceChange();
    saveColorData();
    logger_.info("Color history cleared");
}

void ColorManager::copyColorToClipboard(const ColorInfo& color, ColorFormat format) {
    // Only the clipboard text falls back to mid grey when the hex text cannot be read; the history
    // receives the entry as it was passed.
    const RGBAColor value = RGBAColor::fromHex(color.hexString).value_or(RGBAColor::grayColor());
    dependencies_.copyToClipboard(convertColor(value, format), false);
    addToHistory(color);
    logger_.info("Copied color {} as {} to clipboard", {priv(color.hexString), priv(rawValue(format))});
}

void ColorManager::saveColorData() {
    // An empty list still encodes, as an empty array, so clearHistory() really overwrites the
    // stored entries. The two lists are written independently, and a failure in one does not hold
    // back the other.
    if (auto data = encodeList(colorHistory_)) dependencies_.defaults.set(colorHistoryKey, std::move(*data));
    if (auto data = encodeList(favoriteColors_)) dependencies_.defaults.set(favoriteColorsKey, std::move(*data));
}

void ColorManager::loadColorData() {
    if (const auto data = dependencies_.defaults.dataForKey(colorHistoryKey)) {
        if (auto list = decodeList(*data)) colorHistory_ = std::move(*list);
    }
    if (const auto data = dependencies_.defaults.dataForKey(favoriteColorsKey)) {
        if (auto list = decodeList(*data)) favoriteColors_ = std::move(*list);
    }
    // During create() nobody can have subscribed yet; the signal matters when the lists are loaded
    // again later.
    announceChange();
}

} // namespace velmora
