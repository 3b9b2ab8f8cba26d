#include "app/shell/paste/ShellPasteRequester.hpp"

#include "app/shell/paste/PasteConfirmation.hpp"
#include "app/shell/paste/PasteHelper.hpp"

namespace velmora {

void ShellPasteRequester::requestPaste(PasteRoute route) { PasteHelper::requestPaste(route, center_); }

void ShellPasteRequester::postFailedConfirmation() { PasteConfirmation::post(false, center_); }

} // namespace velmora
