/*
 * Gathers one text per absent collaborator and joins them into a single notice, so report belongs
 * after the last note call.
 */
#include "platform/foundation/MissingCollaborators.hpp"

#include "platform/foundation/Logger.hpp"

namespace velmora {

MissingCollaborators& MissingCollaborators::note(bool present, std::string_view name, std::string_view without) {
    if (!present) missing_.push_back(std::string(name) + " (" + std::string(without) + ")");
    return *this;
}

void MissingCollaborators::report(const Logger& logger, std::string_view owner) const {
    if (missing_.empty()) return;
    std::string list;
    // Entries "a (x)" and "b (y)" give "a (x); b (y)"; the first gets no separator because list is
    // still empty.
    for (const auto& entry : missing_) list += (list.empty() ? "" : "; ") + entry;
    logger.notice("{} runs without: {}", {pub(owner), pub(list)});
}

} // namespace velmora
