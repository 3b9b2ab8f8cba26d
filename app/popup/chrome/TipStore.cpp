/*
 * Keeps tip and event records directly in the user's defaults, under keys made of the tip or event
 * name plus a fixed suffix. Nothing is cached in the object, so separate stores over the same
 * defaults read each other's writes. Counters are read, raised by one and written back, which
 * relies on the single thread the class is bound to.
 */
#include "app/popup/chrome/TipStore.hpp"

#include "platform/foundation/UserDefaults.hpp"

namespace velmora {

namespace {

std::string tipStoreKey(const std::string& name, const char* suffix) { return name + suffix; }

} // namespace

bool TipStore::parameter(const std::string& identifier) const { return defaults_.boolForKey(identifier); }

void TipStore::setParameter(const std::string& identifier, bool value) { defaults_.set(identifier, value); }

bool TipStore::isInvalidated(const std::string& tip) const {
    return defaults_.boolForKey(tipStoreKey(tip, ".invalidated"));
}

std::optional<TipStore::InvalidationReason> TipStore::invalidationReason(const std::string& tip) const {
    if (!isInvalidated(tip)) return std::nullopt;
    const auto name = defaults_.stringForKey(tipStoreKey(tip, ".invalidationReason"));
    // Matching goes through reasonName, the same function that wrote the text. A new reason must
    // join this list too, or it reads back as actionPerformed.
    for (auto reason : {InvalidationReason::actionPerformed, InvalidationReason::tipClosed}) {
        if (name && *name == reasonName(reason)) return reason;
    }
    // Put away before reasons were kept.
    return InvalidationReason::actionPerformed;
}

void TipStore::invalidate(const std::string& tip, InvalidationReason reason) {
    if (isInvalidated(tip)) return;
    // The reason is written before the flag, because invalidationReason looks at it only once the
    // flag is set.
    defaults_.set(tipStoreKey(tip, ".invalidationReason"), reasonName(reason));
    defaults_.set(tipStoreKey(tip, ".invalidated"), true);
}

std::int64_t TipStore::displayCount(const std::string& tip) const {
    return defaults_.integerForKey(tipStoreKey(tip, ".displayCount"));
}

void TipStore::recordDisplay(const std::string& tip) {
    defaults_.set(tipStoreKey(tip, ".displayCount"), displayCount(tip) + 1);
}

void TipStore::donate(const std::string& event, Date at) {
    defaults_.set(tipStoreKey(event, ".donationCount"), donationCount(event) + 1);
    defaults_.set(tipStoreKey(event, ".lastDonation"), at);
}

std::int64_t TipStore::donationCount(const std::string& event) const {
    return defaults_.integerForKey(tipStoreKey(event, ".donationCount"));
}

std::optional<Date> TipStore::lastDonation(const std::string& event) const {
    return defaults_.dateForKey(tipStoreKey(event, ".lastDonation"));
}

bool TipStore::mayShow(const std::string& tip, std::optional<std::int64_t> maxDisplayCount, bool rulesHold) const {
    if (!rulesHold || isInvalidated(tip)) return false;
    // With a limit of 3, counts 0 to 2 pass and 3 fails; a limit of 0 never passes.
    return !maxDisplayCount || displayCount(tip) < *maxDisplayCount;
}

const char* TipStore::reasonName(InvalidationReason reason) {
    switch (reason) {
    case InvalidationReason::actionPerformed: return "actionPerformed";
    case InvalidationReason::tipClosed: return "tipClosed";
    }
    return "actionPerformed";
}

} // namespace velmora
