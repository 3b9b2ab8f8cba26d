#pragma once

namespace velmora {

class AccessControlManagerProtocol;
class CollaborationManagerProtocol;

// What the settings model needs of the clipboard manager: its Dock-icon setting. The clipboard
// manager keeps it as a stored setting under "showInDock"; assigning it writes the key at once and
// does nothing else (the shell reads the key when the last regular window closes).
class ClipboardManagerProtocol {
public:
    virtual ~ClipboardManagerProtocol() = default;

    virtual bool showInDock() const = 0;
    virtual void setShowInDock(bool value) = 0;
};

// The shared services view models are built from, each held through its own protocol. Copying the
// record shares the services; they are owned by the composition root and outlive every view model.
// A field left null is a missing collaborator: the view model logs it and goes on without it.
struct ViewModelDependencies {
    ClipboardManagerProtocol* clipboardManager = nullptr;
    AccessControlManagerProtocol* accessControlManager = nullptr;
    // None: the inert manager, as when collaboration has no cloud container.
    CollaborationManagerProtocol* collaborationManager = nullptr;
};

// Holds the one bundle the composition root builds; view models are made from `dependencies()`.
class ViewModelFactory {
public:
    explicit ViewModelFactory(ViewModelDependencies dependencies) : dependencies_(dependencies) {}

    const ViewModelDependencies& dependencies() const { return dependencies_; }

private:
    const ViewModelDependencies dependencies_;
};

} // namespace velmora
