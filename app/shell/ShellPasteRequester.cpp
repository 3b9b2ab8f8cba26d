/*
 * Passes paste requests and failed paste confirmations on to their helpers, both through the one
 * center_ it holds.
 */
#include "app/shell/ShellPasteRequester.hpp"

#include "app/shell/PasteConfirmation.hpp"
#include "app/shell/PasteHelper.hpp"

namespace velmora {

void ShellPasteRequester::requestPaste(PasteRoute route) { PasteHelper::requestPaste(route, center_); }

void ShellPasteRequester::postFailedConfirmation() { PasteConfirmation::post(false, center_); }

} // namespace velmora
