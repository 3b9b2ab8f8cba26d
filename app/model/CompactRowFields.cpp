#include "app/model/CompactRowFields.hpp"

#include "platform/runtime/Mutex.hpp"

#include <array>
#include <deque>
#include <functional>
#include <mutex>
#include <unordered_map>

namespace velmora {

namespace {

// The table of interned texts, in shards by hash so that the many threads
// opening a launch's rows at once seldom wait for one another. Its entries
// are never freed: rows anywhere in the process may point at them.
class InternTable {
public:
    const std::optional<std::string>& intern(std::string_view value) {
        const std::size_t hash = std::hash<std::string_view>{}(value);
        Shard& shard = shards_[hash % shardCount];
        MutexLock lock(shard.mutex);
        if (const auto found = shard.byText.find(value); found != shard.byText.end()) return *found->second;
        const std::optional<std::string>& added = shard.values.emplace_back(std::string(value));
        shard.byText.emplace(std::string_view(*added), &added);
        return added;
    }

    std::size_t count() {
        std::size_t total = 0;
        for (Shard& shard : shards_) {
            MutexLock lock(shard.mutex);
            total += shard.values.size();
        }
        return total;
    }

private:
    static constexpr std::size_t shardCount = 16;
    struct Shard {
        Mutex mutex;
        // A deque keeps each value where it was put as more are added.
        std::deque<std::optional<std::string>> values GUARDED_BY(mutex);
        std::unordered_map<std::string_view, const std::optional<std::string>*> byText GUARDED_BY(mutex);
    };
    std::array<Shard, shardCount> shards_;
};

InternTable& internTable() {
    // Never destroyed: rows freed during exit still point into it.
    static InternTable* const table = new InternTable();
    return *table;
}

} // namespace

const std::optional<std::string>& InternedText::none() noexcept {
    static const std::optional<std::string> absent;
    return absent;
}

const std::optional<std::string>& InternedText::intern(std::string_view value) {
    // Each thread remembers the values it interned last, by hash: a launch
    // read gives the same few values row after row, and its threads then
    // seldom take a lock. The remembered entries never go: the table keeps them.
    constexpr std::size_t remembered = 64;
    thread_local std::array<const std::optional<std::string>*, remembered> recent{};
    const std::size_t slot = std::hash<std::string_view>{}(value) % remembered;
    if (const auto* known = recent[slot]; known != nullptr && **known == value) return *known;
    const std::optional<std::string>& interned = internTable().intern(value);
    recent[slot] = &interned;
    return interned;
}

std::size_t InternedText::internedCount() { return internTable().count(); }

} // namespace velmora
