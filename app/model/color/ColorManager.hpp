#pragma once

#include "app/model/color/ColorFormat.hpp"
#include "app/model/color/ColorInfo.hpp"
#include "app/model/color/ColorManagerProtocol.hpp"
#include "app/model/color/ColorPanelPresenting.hpp"
#include "app/model/color/RGBAColor.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/Published.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The colour tools of the process: a colour history (newest first, at most 50) and
// favourite colours (oldest first, at most 20), both kept in the settings as JSON under
// "ColorHistory" and "FavoriteColors"; the current colour and the colour panel; copying
// a colour in any format. Entries are the same colour when their hex texts match.
//
// Bound to the main thread: every member runs there. The composition root creates the
// one instance with create() and hands it out.
class ColorManager final : public ColorManagerProtocol, public std::enable_shared_from_this<ColorManager> {
public:
    // Puts a text on the clipboard; the flag asks for a concealed copy.
    using CopyToClipboard = std::function<void(const std::string& text, bool forceConceal)>;

    struct Dependencies {
        UserDefaults& defaults;
        ColorPanelPresenting& colorPanel;
        // The main thread's executor.
        Executor& main;
        CopyToClipboard copyToClipboard;
    };

    static constexpr std::size_t maxHistorySize = 50;
    static constexpr std::size_t maxFavoritesSize = 20;
    static constexpr const char* colorHistoryKey = "ColorHistory";
    static constexpr const char* favoriteColorsKey = "FavoriteColors";

    // Loads the stored lists and starts following the colour panel's closing.
    static std::shared_ptr<ColorManager> create(Dependencies dependencies);
    ~ColorManager() override;
    ColorManager(const ColorManager&) = delete;
    ColorManager& operator=(const ColorManager&) = delete;

    const std::vector<ColorInfo>& colorHistory() const override { return colorHistory_; }
    const std::vector<ColorInfo>& favoriteColors() const override { return favoriteColors_; }
    RGBAColor currentColor() const override { return currentColor_; }
    bool isColorPanelVisible() const override { return isColorPanelVisible_; }
    [[nodiscard]] Subscription subscribe(Executor& deliverOn, std::function<void()> onChange) override;

    // Shows the colour panel with `color` (which becomes the current colour) or, without
    // one, with the current colour, and follows the colours picked in it.
    void openColorPanel(std::optional<RGBAColor> color = std::nullopt);
    void closeColorPanel();
    // A colour picked in the panel becomes the current colour.
    void colorChanged(const RGBAColor& color);
    // The panel was closed by the user.
    void colorPanelClosed();

    // Moves the colour to the front (replacing an entry with the same hex text).
    void addToHistory(const ColorInfo& color);
    // Appends the colour unless its hex text is already a favourite.
    void addToFavorites(const ColorInfo& color);
    void removeFromFavorites(const ColorInfo& color);
    void clearHistory();
    // Copies the colour as `format`, then adds it to the history.
    void copyColorToClipboard(const ColorInfo& color, ColorFormat format);

    // Writes both lists to the settings; a list that cannot be written keeps its stored value.
    void saveColorData();
    // Reads both lists from the settings as stored; an absent or unreadable list is left as it is.
    void loadColorData();

    // The first of the hex, rgb(), hsl() and named-colour readings of the trimmed text.
    static std::optional<ColorInfo> detectColor(std::string_view text);
    // "#RGB", "RRGGBB" or "RRGGBBAA", every "#" removed first; keeps the text with its "#".
    static std::optional<ColorInfo> parseHexColor(std::string_view text);
    // "rgb(r, g, b)" or "rgba(r, g, b, a)", any letter case, channels 0-255.
    static std::optional<ColorInfo> parseRGBColor(std::string_view text);
    // "hsl(h, s%, l%)" or "hsla(h, s%, l%, a)", any letter case.
    static std::optional<ColorInfo> parseHSLColor(std::string_view text);
    // One of sixteen colour names, any letter case.
    static std::optional<ColorInfo> parseNamedColor(std::string_view text);
    static std::string convertColor(const RGBAColor& color, ColorFormat format);

private:
    explicit ColorManager(Dependencies dependencies);
    void setupColorPanelNotifications();
    void announceChange();

    Dependencies dependencies_;
    std::vector<ColorInfo> colorHistory_;
    std::vector<ColorInfo> favoriteColors_;
    RGBAColor currentColor_ = RGBAColor::systemBlueColor();
    bool isColorPanelVisible_ = false;
    Published<std::uint64_t> changes_{0};
    Logger logger_{"ColorManager"};
};

} // namespace velmora
