#pragma once

#include "app/collaboration/views/CollaborationSettingsView.hpp"

class QDialog;
class QWidget;

namespace velmora {

class DesktopAnimationSetting;
class Executor;
class UserDefaults;

// How the shell shows the collaboration sheets. Each call makes a new sheet with a new model (the
// settings choose their manager again), shown in front of `parent` (a window of its own without
// one) and deleted when it closes.
namespace CollaborationWindows {

// The settings sheet: "Collaboration Settings", 560 × 640 to start with, resizable down to 480 × 420.
QDialog* showSettings(QWidget* parent, CollaborationSettingsView::Collaborators collaborators,
                      CollaborationSettingsHooks hooks = {});

// The introduction sheet: 560 × 520, fixed. Completing it stores the notifications choice in
// `defaults` and closes it. With `animations`, its page slides and seal follow the desktop's
// reduce-motion setting (otherwise motion is allowed).
QDialog* showOnboarding(QWidget* parent, Executor& main, UserDefaults& defaults,
                        DesktopAnimationSetting* animations = nullptr);

} // namespace CollaborationWindows

} // namespace velmora
