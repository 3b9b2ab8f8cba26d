#include "app/history/ClipboardManager.hpp"

#include <stdexcept>

namespace velmora {

namespace {

// A task that fails as `fail` does; the function lives in the task's frame.
Task<void> failingHook(std::function<void()> fail) {
    fail();
    co_return;
}

} // namespace

ClipboardManager::OperationServices ClipboardManager::completedServices(OperationServices services) {
    if (services.loadState == nullptr) services.loadState = &launchLoad_;
    // Each stand-in says once, per manager, that the hook was never given.
    auto unavailable = [](std::string what) {
        return [what = std::move(what), told = std::make_shared<bool>(false)] {
            if (!*told) {
                *told = true;
                Logger("ClipboardManager").error("{} is not available: nothing was removed", {pub(what)});
            }
            throw std::runtime_error(what + " is not available");
        };
    };
    if (!services.clearSearchIndex) {
        services.clearSearchIndex = [fail = unavailable("Clearing the search index")] { return failingHook(fail); };
    }
    if (!services.removeCategoryData) services.removeCategoryData = unavailable("Removing the category data");
    if (!services.clearOriginDeviceNames) {
        services.clearOriginDeviceNames = unavailable("Clearing the names of other computers");
    }
    return services;
}

bool ClipboardManager::runErasureHook(const std::function<void()>& hook, const char* failure) {
    try {
        hook();
        return true;
    } catch (const std::exception& error) {
        logger_.error("{}: {}", {pub(std::string(failure)), priv(error.what())});
        return false;
    }
}

} // namespace velmora
