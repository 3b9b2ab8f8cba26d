#include "platform/foundation/FlatJSONObject.hpp"

#include "platform/foundation/FlatJSONReader.hpp"

#include <forward_list>
#include <string>

namespace velmora {

std::optional<FlatJSONObject> FlatJSONObject::parse(std::string_view text) {
    FlatJSONReader reader(text);
    FlatJSONObject object;
    // Room for a typical record's members, so the list is not grown step by step.
    object.members_.reserve(24);
    // Each decoded text gets a string of its own, kept as long as the object.
    const auto decodeInto = [&object]() -> std::string& { return object.decoded_.emplace_front(); };
    if (!reader.take('{')) return std::nullopt;
    if (!reader.take('}')) {
        while (true) {
            std::string_view key;
            if (!reader.peek('"') || !reader.readString(key, decodeInto)) return std::nullopt;
            if (!reader.take(':')) return std::nullopt;
            Value value;
            if (!reader.readValue(value, decodeInto,
                                  [&value](std::string_view element) { value.strings.push_back(element); }))
                return std::nullopt;
            if (object.find(key) != nullptr) return std::nullopt;
            object.members_.emplace_back(key, std::move(value));
            if (reader.take('}')) break;
            if (!reader.take(',')) return std::nullopt;
        }
    }
    reader.skipSpace();
    if (!reader.atEnd()) return std::nullopt;
    return object;
}

const FlatJSONObject::Value* FlatJSONObject::find(std::string_view key) const {
    for (const auto& [name, value] : members_) {
        if (name == key) return &value;
    }
    return nullptr;
}

} // namespace velmora
