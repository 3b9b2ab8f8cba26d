/*
 * Publishes a copy of the store's rules and sends each edit to the store before showing it. An
 * edit changes a copy of the list and hands it to persist(), which publishes what the store then
 * holds and posts the change. That notification, like the vault's lock and unlock, reaches the
 * observers set up in the constructor, which queue a reload on the main executor.
 */
#include "app/intelligence/categories/CategoryRuleList.hpp"

#include "app/intelligence/categories/CategoryNames.hpp"
#include "app/intelligence/categories/CategoryStore.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/runtime/Executor.hpp"

#include <algorithm>

namespace velmora {

CategoryRuleList::CategoryRuleList(CategoryStore& store, NotificationCenter& notificationCenter, Executor& main)
    : rules(store.record().rules), store_(store), notificationCenter_(notificationCenter), main_(main) {
    for (const char* name :
         {CategoryStore::categoriesDidChange, CategoryStore::vaultDidLock, CategoryStore::vaultDidUnlock}) {
        observations_.push_back(
            notificationCenter_.addObserver(name, [this, alive = std::weak_ptr<int>(alive_)](const Notification&) {
                // The list may be destroyed between this post and the task's run, so the task
                // touches `this` only if the weak pointer still locks.
                main_.post([this, alive] {
                    if (alive.lock()) reload();
                });
            }));
    }
}

CategoryRuleList::~CategoryRuleList() {
    // Observations end first so that no delivery posts a reload for a list that is going away.
    observations_.clear();
}

bool CategoryRuleList::isOnMain(const char* operation) const {
    if (Executor::current() == &main_) return true;
    logger_.fault("{} was called off the main executor and did nothing", {pub(operation)});
    return false;
}

void CategoryRuleList::reload() {
    if (!isOnMain("reload")) return;
    rules.set(store_.record().rules);
}

bool CategoryRuleList::isAtEnabledCap() const {
    const auto current = rules.get();
    const auto enabled =
        std::count_if(current.begin(), current.end(), [](const CategoryRule& r) { return r.isEnabled; });
    // Not a test for equality, because a stored list may already hold more enabled rules than the
    // cap.
    return static_cast<std::size_t>(enabled) >= CategoryNames::maxEnabledRules;
}

std::optional<std::size_t> CategoryRuleList::indexOf(const Uuid& id) const {
    const auto current = rules.get();
    for (std::size_t i = 0; i < current.size(); ++i) {
        if (current[i].id == id) return i;
    }
    return std::nullopt;
}

bool CategoryRuleList::persist(std::vector<CategoryRule> updated) {
    if (!store_.setRules(std::move(updated))) return false;
    // Reads the store again instead of publishing `updated`, so the list shows what was really
    // kept. This comes before the post, so observers find the new list in place.
    rules.set(store_.record().rules);
    notificationCenter_.post(CategoryStore::categoriesDidChange);
    return true;
}

void CategoryRuleList::setEnabled(bool enabled, const Uuid& id) {
    if (!isOnMain("setEnabled")) return;
    // The cap blocks only enabling; a rule can still be switched off when the list is full.
    if (enabled && isAtEnabledCap()) return;
    auto current = rules.get();
    auto found = std::find_if(current.begin(), current.end(), [&id](const CategoryRule& r) { return r.id == id; });
    // An unknown id or an unchanged switch writes nothing and posts nothing.
    if (found == current.end() || found->isEnabled == enabled) return;
    found->isEnabled = enabled;
    persist(std::move(current));
}

void CategoryRuleList::remove(const CategoryRule& rule) {
    if (!isOnMain("remove")) return;
    auto current = rules.get();
    const auto before = current.size();
    // Compares ids only, so an outdated copy of the rule still removes the stored one.
    std::erase_if(current, [&rule](const CategoryRule& r) { return r.id == rule.id; });
    if (current.size() == before) return;
    if (persist(std::move(current))) logger_.info("Removed a category rule");
}

// Makes no executor check of its own; each caller has done it.
void CategoryRuleList::move(std::size_t from, std::size_t to) {
    if (from == to) return;
    auto current = rules.get();
    if (from >= current.size()) return;
    CategoryRule moving = current[from];
    current.erase(current.begin() + static_cast<std::ptrdiff_t>(from));
    // `to` is the place in the finished list, so it is limited after the removal. With A, B, C, D,
    // moving 0 to 2 leaves B, C, D and gives B, C, A, D; moving 3 to 1 gives A, D, B, C.
    to = std::min(to, current.size());
    current.insert(current.begin() + static_cast<std::ptrdiff_t>(to), std::move(moving));
    if (persist(std::move(current))) logger_.info("Reordered the category rules");
}

bool CategoryRuleList::canMoveUp(const CategoryRule& rule) const {
    const auto index = indexOf(rule.id);
    return index && *index > 0;
}

bool CategoryRuleList::canMoveDown(const CategoryRule& rule) const {
    const auto index = indexOf(rule.id);
    return index && *index + 1 < rules.get().size();
}

void CategoryRuleList::moveUp(const CategoryRule& rule) {
    if (!isOnMain("moveUp")) return;
    // The test for zero keeps the unsigned index from wrapping around.
    if (const auto index = indexOf(rule.id); index && *index > 0) move(*index, *index - 1);
}

void CategoryRuleList::moveDown(const CategoryRule& rule) {
    if (!isOnMain("moveDown")) return;
    if (const auto index = indexOf(rule.id); index && *index + 1 < rules.get().size()) move(*index, *index + 1);
}

void CategoryRuleList::moveRule(const Uuid& id, const Uuid& target) {
    if (!isOnMain("moveRule")) return;
    const auto from = indexOf(id);
    const auto to = indexOf(target);
    // If either rule has left the list since the drag began, nothing moves.
    if (from && to) move(*from, *to);
}

} // namespace velmora
