#pragma once

#include "app/model/VelmoraItem.hpp"

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace velmora::testing {

// A clip with the fields search reads; everything else at its default.
inline VelmoraItem makeClip(std::string id, std::string preview, std::string content = {},
                            ClipboardContentTypeSet types = {ClipboardContentType::text}) {
    VelmoraItem item;
    item.id = std::move(id);
    item.preview.text = std::move(preview);
    item.content = content.empty() ? item.preview.text : std::move(content);
    item.contentTypes = types;
    item.checksum = "sum-" + item.id;
    item.size = static_cast<std::int64_t>(item.content.size());
    return item;
}

inline void setSource(VelmoraItem& item, std::optional<std::string> source) {
    item.metadata.emplace(item.id, "text", item.timestamp, item.size, item.checksum, 0, std::nullopt,
                          std::move(source), std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
}

inline std::vector<std::string> idsOf(const std::vector<VelmoraItem>& items) {
    std::vector<std::string> ids;
    for (const auto& item : items) ids.push_back(item.id);
    return ids;
}

} // namespace velmora::testing

#include "app/search/SemanticEmbedder.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ManualExecutor.hpp"

namespace velmora::testing {

// A stand-in sentence model: counts of the letters a, b and c (none for texts
// without any of them), so tests can tell which text a vector came from.
inline SemanticEmbedder::Model letterCountModel() {
    return [](const std::string& text) -> std::optional<std::vector<double>> {
        std::vector<double> counts(3, 0);
        for (char c : text) {
            if (c >= 'a' && c <= 'c') counts[static_cast<std::size_t>(c - 'a')] += 1;
        }
        if (counts == std::vector<double>(3, 0)) return std::nullopt;
        return counts;
    };
}

// Runs a task on a manual executor to its end and gives its result.
template <typename T>
T runToEnd(ManualExecutor& executor, Task<T> task) {
    auto handle = spawn(executor, std::move(task));
    executor.runUntilIdle();
    if (!handle.isDone()) throw std::logic_error("the task did not finish");
    return handle.result();
}

} // namespace velmora::testing
