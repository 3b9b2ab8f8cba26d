/*
 * Confirms the device owner by password: it prompts on the main executor, checks the typed
 * password on the background one and comes back to the main one with the result. True is the only
 * value it returns; a refusal is thrown as a DeviceOwnerCheckError, whose code decides whether the
 * authentication service counts it.
 */
#include "app/security/auth/DeviceOwnerPolicyEvaluator.hpp"

#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ResumeOn.hpp"

namespace velmora {

DeviceOwnerPolicyEvaluator::DeviceOwnerPolicyEvaluator(Environment environment)
    : environment_(std::move(environment)) {}

Task<bool> DeviceOwnerPolicyEvaluator::evaluate(std::string localizedReason) {
    co_await resumeOn(environment_.main);
    const auto check = environment_.check;
    const auto user = PamDeviceOwnerCheck::currentUserName();
    // Tested before the prompt opens, so nobody is asked for a password that cannot be checked.
    if (!check || !user || !check->serviceName()) {
        logger_.error("The owner's password cannot be checked on this computer");
        throw DeviceOwnerCheckError(DeviceOwnerCheckOutcome::notAvailable);
    }
    const auto prompt = environment_.prompt;
    if (!prompt) {
        logger_.error("No password prompt can be shown here");
        throw DeviceOwnerCheckError(DeviceOwnerCheckOutcome::notInteractive);
    }

    // The prompt answers through a callback; the join state turns it into something to await.
    using Typed = std::optional<PasswordBuffer>;
    auto answered = std::make_shared<detail::JoinState<Typed>>();
    const bool shown = prompt->ask({std::move(localizedReason), *user},
                                   [answered](Typed password) { answered->setValue(std::move(password)); });
    // The answer callback does not come in this case, so awaiting the join state would never
    // finish.
    if (!shown) {
        logger_.error("The password prompt cannot be shown here");
        throw DeviceOwnerCheckError(DeviceOwnerCheckOutcome::notInteractive);
    }
    JoinHandle<Typed> answer(answered);
    Typed password = co_await answer;
    if (!password) throw DeviceOwnerCheckError(DeviceOwnerCheckOutcome::userCancel);

    // After the hop below only locals are used, so environment_ is not read on the background
    // executor.
    Executor& main = environment_.main;
    co_await resumeOn(environment_.background);
    const auto result = check->check(*password);
    password->clear();
    co_await resumeOn(main);
    switch (result) {
    case PamDeviceOwnerCheck::Result::authenticated:
        co_return true;
    case PamDeviceOwnerCheck::Result::denied:
        throw DeviceOwnerCheckError(DeviceOwnerCheckOutcome::authenticationFailed);
    case PamDeviceOwnerCheck::Result::unavailable:
        break;
    }
    // Reached when the check was unavailable. Its code, -6, is non-punitive, so a broken PAM setup
    // does not bring the owner closer to a lock-out.
    throw DeviceOwnerCheckError(DeviceOwnerCheckOutcome::notAvailable);
}

} // namespace velmora
