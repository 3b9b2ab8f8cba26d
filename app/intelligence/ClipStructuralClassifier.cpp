#include "app/intelligence/ClipStructuralClassifier.hpp"

namespace velmora::ClipStructuralClassifier {

// Placeholder until the classifier lands.
std::optional<std::string> classify(std::string_view, const ClipboardContentTypeSet&) { return std::nullopt; }
bool isJSONDocument(std::string_view) { return false; }
bool isShellCommand(std::string_view) { return false; }
bool isSQLStatement(std::string_view) { return false; }

} // namespace velmora::ClipStructuralClassifier
