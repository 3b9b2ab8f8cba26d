#pragma once

#include "core/sync/SyncItemIssue.hpp"

#include <string>
#include <vector>

namespace velmora {

// Puts per-item sync issues into words: the one-sentence summary shown after a
// pass and the caption of one issue row. Pure functions.
namespace SyncIssueSummary {

// "" for no issues; otherwise one phrase per kind of issue, in a fixed order,
// joined with "; " and closed by ". Everything else synced."
std::string text(const std::vector<SyncItemIssue>& issues);

// The caption of one issue row; sizes in the file-size style ("250 MB").
std::string rowCaption(const SyncItemIssue::Reason& reason);

} // namespace SyncIssueSummary

} // namespace velmora
