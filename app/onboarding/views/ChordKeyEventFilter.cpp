#include "app/onboarding/views/ChordKeyEventFilter.hpp"

#include "app/onboarding/ChordMonitor.hpp"
#include "app/settings/views/ShortcutKeyNames.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace velmora {

namespace {

// The X server's Caps Lock bit in a key event's state.
constexpr quint32 chordFilterLockMask = 1u << 1;

} // namespace

ChordKeyEventFilter::ChordKeyEventFilter(ChordKeyRelay& relay, QWidget& window) : relay_(relay), window_(&window) {
    if (auto* application = QApplication::instance()) application->installEventFilter(this);
}

ChordKeyEventFilter::~ChordKeyEventFilter() {
    if (auto* application = QApplication::instance()) application->removeEventFilter(this);
}

bool ChordKeyEventFilter::eventFilter(QObject* watched, QEvent* event) {
    // A press reaches the window's native window first and then the focused widget: take it once,
    // at the widget.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType() || !window_) return false;
    if (static_cast<QWidget*>(watched)->window() != window_.data()) return false;
    const auto& key = static_cast<const QKeyEvent&>(*event);
    const auto chord = shortcutChordFromKeyEvent(key);
    if (!chord) return false;
    return relay_.deliver(ChordKeyPress{*chord, (key.nativeModifiers() & chordFilterLockMask) != 0});
}

} // namespace velmora
