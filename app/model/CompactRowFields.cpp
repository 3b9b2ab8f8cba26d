#include "app/model/CompactRowFields.hpp"

#include "platform/runtime/Mutex.hpp"

#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

namespace velmora {

namespace {

// The values of a table numbered from 1 lie in chunks that double in size, so that a chunk once made
// never moves: chunk k holds 64 << k of them.
constexpr unsigned firstChunkBits = 6;
// Enough chunks for every number a 32-bit index has.
constexpr std::size_t chunkCount = 32 - firstChunkBits + 1;

struct Place {
    std::size_t chunk;
    std::size_t offset;
};
// Number n (from 1) is the (n - 1)th value.
Place placeOf(std::uint32_t index) noexcept {
    const std::uint64_t shifted = std::uint64_t{index} - 1 + (std::uint64_t{1} << firstChunkBits);
    const auto top = static_cast<unsigned>(std::bit_width(shifted)) - 1;
    return {top - firstChunkBits, static_cast<std::size_t>(shifted - (std::uint64_t{1} << top))};
}

// The table of interned texts. Each distinct value gets the next number and
// keeps its place for the life of the process: rows anywhere in it may hold
// the number. The values sit in chunks of doubling size (64, 128, 256, ...),
// so that a number is found without a lock: a chunk, once made, never moves,
// and its address is published before any number in it is handed out. The
// index by text is in shards by hash, so that the many threads opening a
// launch's rows at once seldom wait for one another; only a value not seen
// before takes the lock of the values themselves.
class InternTable {
public:
    std::uint32_t intern(std::string_view value) {
        const std::size_t hash = std::hash<std::string_view>{}(value);
        Shard& shard = shards_[hash % shardCount];
        MutexLock lock(shard.mutex);
        if (const auto found = shard.byText.find(value); found != shard.byText.end()) return found->second;
        const std::uint32_t index = append(value);
        shard.byText.emplace(std::string_view(*at(index)), index);
        return index;
    }

    const std::optional<std::string>& at(std::uint32_t index) const noexcept {
        const Place place = placeOf(index);
        return chunks_[place.chunk].load(std::memory_order_acquire)[place.offset];
    }

    std::size_t count() {
        MutexLock lock(valuesMutex_);
        return next_ - 1;
    }

private:
    static constexpr std::size_t shardCount = 16;

    std::uint32_t append(std::string_view value) {
        MutexLock lock(valuesMutex_);
        if (next_ == std::numeric_limits<std::uint32_t>::max()) throw std::length_error("too many interned texts");
        const std::uint32_t index = next_;
        const Place place = placeOf(index);
        std::optional<std::string>* chunk = chunks_[place.chunk].load(std::memory_order_relaxed);
        if (chunk == nullptr) {
            chunk = new std::optional<std::string>[std::size_t{1} << (place.chunk + firstChunkBits)];
            chunks_[place.chunk].store(chunk, std::memory_order_release);
        }
        chunk[place.offset].emplace(value);
        ++next_;
        return index;
    }

    struct Shard {
        Mutex mutex;
        std::unordered_map<std::string_view, std::uint32_t> byText GUARDED_BY(mutex);
    };
    std::array<Shard, shardCount> shards_;
    Mutex valuesMutex_;
    std::uint32_t next_ GUARDED_BY(valuesMutex_) = 1;
    std::array<std::atomic<std::optional<std::string>*>, chunkCount> chunks_{};
};

InternTable& internTable() {
    // Never destroyed: rows freed during exit still hold its numbers.
    static InternTable* const table = new InternTable();
    return *table;
}

// The table of interned threes: as the table of texts, each distinct three gets the next
// number and keeps it for the life of the process, in chunks of doubling size that never move,
// so that a number is read without a lock. Threes are few and rows repeat them, so one lock
// guards the index by three.
class TripleTable {
public:
    using Values = std::array<InternedText, 3>;
    // The three texts' numbers: equal for equal texts.
    using Key = std::array<std::uint32_t, 3>;

    std::uint32_t intern(const Values& values) {
        const Key key = keyOf(values);
        MutexLock lock(mutex_);
        if (const auto found = byKey_.find(key); found != byKey_.end()) return found->second;
        if (next_ == std::numeric_limits<std::uint32_t>::max()) throw std::length_error("too many interned threes");
        const std::uint32_t index = next_;
        const Place place = placeOf(index);
        Values* chunk = chunks_[place.chunk].load(std::memory_order_relaxed);
        if (chunk == nullptr) {
            chunk = new Values[std::size_t{1} << (place.chunk + firstChunkBits)];
            chunks_[place.chunk].store(chunk, std::memory_order_release);
        }
        chunk[place.offset] = values;
        ++next_;
        byKey_.emplace(key, index);
        return index;
    }

    const Values& at(std::uint32_t index) const noexcept {
        const Place place = placeOf(index);
        return chunks_[place.chunk].load(std::memory_order_acquire)[place.offset];
    }

    std::size_t count() {
        MutexLock lock(mutex_);
        return next_ - 1;
    }

    static Key keyOf(const Values& values) { return Key{values[0].number(), values[1].number(), values[2].number()}; }

private:
    struct KeyHash {
        std::size_t operator()(const Key& key) const noexcept {
            std::uint64_t hash = 0xcbf29ce484222325ULL;
            for (const std::uint32_t part : key) hash = (hash ^ part) * 0x100000001b3ULL;
            return static_cast<std::size_t>(hash);
        }
    };

    Mutex mutex_;
    std::unordered_map<Key, std::uint32_t, KeyHash> byKey_ GUARDED_BY(mutex_);
    std::uint32_t next_ GUARDED_BY(mutex_) = 1;
    std::array<std::atomic<Values*>, chunkCount> chunks_{};
};

TripleTable& tripleTable() {
    // Never destroyed: rows freed during exit still hold its numbers.
    static TripleTable* const table = new TripleTable();
    return *table;
}

} // namespace

const std::optional<std::string>& InternedText::valueAt(std::uint32_t index) noexcept {
    static const std::optional<std::string> absent;
    return index == 0 ? absent : internTable().at(index);
}

std::uint32_t InternedText::intern(std::string_view value) {
    // Each thread remembers the values it interned last, by hash: a launch
    // read gives the same few values row after row, and its threads then
    // seldom take a lock. The numbers never go stale: the table keeps its values.
    constexpr std::size_t remembered = 64;
    thread_local std::array<std::uint32_t, remembered> recent{};
    const std::size_t slot = std::hash<std::string_view>{}(value) % remembered;
    if (const std::uint32_t known = recent[slot]; known != 0 && *valueAt(known) == value) return known;
    const std::uint32_t interned = internTable().intern(value);
    recent[slot] = interned;
    return interned;
}

std::size_t InternedText::internedCount() { return internTable().count(); }

InternedTextTriple::InternedTextTriple(InternedText first, InternedText second, InternedText third) {
    const TripleTable::Values values{first, second, third};
    const TripleTable::Key key = TripleTable::keyOf(values);
    if (key == TripleTable::Key{}) return;
    // Each thread remembers the threes it interned last: a launch read gives the same few row
    // after row, and its threads then seldom take the lock.
    constexpr std::size_t remembered = 16;
    thread_local std::array<std::uint32_t, remembered> recent{};
    const std::size_t slot = (key[0] * 31U + key[1] * 7U + key[2]) % remembered;
    if (const std::uint32_t known = recent[slot]; known != 0 && TripleTable::keyOf(valuesAt(known)) == key) {
        index_ = known;
        return;
    }
    index_ = tripleTable().intern(values);
    recent[slot] = index_;
}

const InternedTextTriple::Values& InternedTextTriple::valuesAt(std::uint32_t index) noexcept {
    static const Values absent{};
    return index == 0 ? absent : tripleTable().at(index);
}

std::size_t InternedTextTriple::internedCount() { return tripleTable().count(); }

} // namespace velmora
