/*
 * Keeps the application's palette and style in step with the user's choice and the desktop's
 * settings. `apply` and the portal's change signal both end in `refresh`, which resolves scheme
 * and contrast, stops if nothing differs, and otherwise restyles the application and then emits
 * the signal.
 */
#include "app/design/views/AppearanceController.hpp"

#include "app/design/views/DesignPalette.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "platform/qt/DesktopColorScheme.hpp"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

namespace velmora {

AppearanceController::AppearanceController(std::unique_ptr<DesktopColorScheme> desktop, QObject* parent)
    : QObject(parent), desktop_(std::move(desktop)) {
    // Must be read before `refresh` sets our own palette; read later, it would report our last
    // choice as the desktop's.
    if (qApp) desktopPaletteLightness_ = QApplication::palette().color(QPalette::Window).lightness();
    if (desktop_) connect(desktop_.get(), &DesktopColorScheme::changed, this, [this] { refresh(); });
}

AppearanceController::~AppearanceController() = default;

std::unique_ptr<AppearanceController> AppearanceController::withSessionPortal(QObject* parent) {
    return std::make_unique<AppearanceController>(std::make_unique<DesktopColorScheme>(), parent);
}

DesktopAppearance AppearanceController::desktopAppearance() const {
    DesktopAppearance desktop;
    if (desktop_) {
        if (const auto raw = desktop_->colorScheme()) desktop.colorScheme = portalColorScheme(*raw);
        desktop.contrast = desktop_->contrast();
    }
    desktop.paletteWindowLightness = desktopPaletteLightness_;
    return desktop;
}

void AppearanceController::apply(AppAppearance choice) {
    choice_ = choice;
    // Makes an explicit choice restyle and signal even when it resolves to the values already
    // held; a portal change without effect stops in `refresh`.
    applied_ = false;
    refresh();
}

void AppearanceController::refresh() {
    const DesktopAppearance desktop = desktopAppearance();
    const ColorScheme scheme = AppearanceResolution::colorScheme(choice_, desktop);
    const ColorSchemeContrast contrast = AppearanceResolution::contrast(desktop);
    if (applied_ && scheme == scheme_ && contrast == contrast_) return;
    scheme_ = scheme;
    contrast_ = contrast;
    applied_ = true;
    if (!qApp) return;
    if (QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0) {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    }
    // Set before the palette, because widgets restyling on the palette change read this contrast.
    DesignStyle::setApplicationContrast(contrast);
    QApplication::setPalette(DesignPalette::make(scheme, contrast));
    emit appearanceChanged(scheme, contrast);
}

} // namespace velmora
