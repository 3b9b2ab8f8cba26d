#pragma once

#include "app/design/AppearanceResolution.hpp"

#include <QObject>
#include <QPalette>

#include <memory>
#include <optional>

namespace velmora {

class DesktopColorScheme;

// Applies the user's appearance choice to the application: it decides light or dark from the
// choice and what the desktop says (AppearanceResolution: the portal's colour scheme, else the
// lightness of the desktop's own palette as it was at start), and sets the Fusion style with the
// palette of the tokens for that scheme and contrast (DesignPalette). While the choice is
// `system` it follows the portal's changes.
class AppearanceController : public QObject {
    Q_OBJECT
public:
    // `desktop` may be null: no portal. The desktop palette is the application's palette now,
    // before any of ours is set.
    explicit AppearanceController(std::unique_ptr<DesktopColorScheme> desktop, QObject* parent = nullptr);
    ~AppearanceController() override;

    // Reads the portal on the session bus.
    static std::unique_ptr<AppearanceController> withSessionPortal(QObject* parent = nullptr);

    void apply(AppAppearance choice);
    AppAppearance choice() const { return choice_; }
    ColorScheme scheme() const { return scheme_; }
    ColorSchemeContrast contrast() const { return contrast_; }
    // What the desktop says now.
    DesktopAppearance desktopAppearance() const;

signals:
    void appearanceChanged(velmora::ColorScheme scheme, velmora::ColorSchemeContrast contrast);

private:
    void refresh();

    std::unique_ptr<DesktopColorScheme> desktop_;
    std::optional<int> desktopPaletteLightness_;
    AppAppearance choice_ = AppAppearance::system;
    ColorScheme scheme_ = ColorScheme::light;
    ColorSchemeContrast contrast_ = ColorSchemeContrast::standard;
    bool applied_ = false;
};

} // namespace velmora
