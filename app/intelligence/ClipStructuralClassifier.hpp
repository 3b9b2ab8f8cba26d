#pragma once

#include "app/model/ClipboardContentTypeSet.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// Labels a clip from the shape of its text alone: patterns, the data detectors
// and a JSON parse, no model. Answers "Code", "Links", "Emails & Messages",
// "Addresses", "Numbers & IDs", "Notes" or "Other", or nothing when the shape
// says nothing. Pure; any thread.
namespace ClipStructuralClassifier {

std::optional<std::string> classify(std::string_view text, const ClipboardContentTypeSet& contentTypes);

// At most 65,536 UTF-8 bytes, bracketed by {} or [], and parses as JSON.
bool isJSONDocument(std::string_view text);
// The first line starts a shell command ("#!/", "$ cmd", git/docker/npm …, curl -x …).
bool isShellCommand(std::string_view text);
bool isSQLStatement(std::string_view text);

// For tests: the shape patterns, whether what a pattern's matches hold lies in a text
// (it is searched only where it does) and whether the pattern itself finds a match.
std::size_t _test_patternCount();
bool _test_patternAdmits(std::size_t index, std::string_view text);
bool _test_patternFinds(std::size_t index, std::string_view text);

} // namespace ClipStructuralClassifier

} // namespace velmora
