#pragma once

#include "app/intelligence/categories/CategoryRule.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/ObservationToken.hpp"
#include "platform/foundation/Uuid.hpp"
#include "platform/runtime/Published.hpp"

#include <cstddef>
#include <memory>
#include <vector>

namespace velmora {

class CategoryStore;
class Executor;
class NotificationCenter;

// The ordered rule list the settings pane edits: enable and disable, remove,
// reorder, each change written through to the category store. The store is
// the truth: the list re-reads it after each of its own changes and whenever
// categories change ("aiCategoriesDidChange") or the vault locks or unlocks
// (a locked store reads as an empty list). A change the store refuses leaves
// the list as it was and posts nothing.
//
// Main executor only: an operation called elsewhere is refused and logged.
// Notifications may arrive on any thread; the list reloads on the main executor.
class CategoryRuleList {
public:
    CategoryRuleList(CategoryStore& store, NotificationCenter& notificationCenter, Executor& main);
    ~CategoryRuleList();
    CategoryRuleList(const CategoryRuleList&) = delete;
    CategoryRuleList& operator=(const CategoryRuleList&) = delete;

    // The rules in evaluation order.
    Published<std::vector<CategoryRule>> rules;

    void reload();
    // True while 32 or more rules are enabled: enabling another does nothing.
    bool isAtEnabledCap() const;
    void setEnabled(bool enabled, const Uuid& id);
    void remove(const CategoryRule& rule);
    bool canMoveUp(const CategoryRule& rule) const;
    bool canMoveDown(const CategoryRule& rule) const;
    void moveUp(const CategoryRule& rule);
    void moveDown(const CategoryRule& rule);
    // The dragged rule takes the target's place; the target shifts toward the
    // dragged rule's old place.
    void moveRule(const Uuid& id, const Uuid& target);

private:
    bool isOnMain(const char* operation) const;
    // Writes the rules; true when the store took them.
    bool persist(std::vector<CategoryRule> updated);
    void move(std::size_t from, std::size_t to);
    std::optional<std::size_t> indexOf(const Uuid& id) const;

    const Logger logger_{"CategoryRules"};
    CategoryStore& store_;
    NotificationCenter& notificationCenter_;
    Executor& main_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    std::vector<ObservationToken> observations_{};
};

} // namespace velmora
