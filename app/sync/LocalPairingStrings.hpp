#pragma once

#include <string>
#include <string_view>

namespace velmora {

// The string table of the nearby pairing controls in the sync settings. A button's text
// carries its mnemonic marked with '&' ("&Show Code": Alt+S). A key without an entry is
// shown as the key itself, so a missing text is visible, never blank.
namespace LocalPairingStrings {
inline constexpr const char* introKey = "settings.sync.local_pairing.intro";
inline constexpr const char* needsRepairKey = "settings.sync.local_pairing.needs_repair";
inline constexpr const char* showCodeKey = "settings.sync.local_pairing.show_code";
inline constexpr const char* verificationCodeKey = "settings.sync.local_pairing.verification_code";
inline constexpr const char* codesMatchKey = "settings.sync.local_pairing.codes_match";
inline constexpr const char* waitingKey = "settings.sync.local_pairing.waiting";
inline constexpr const char* stopKey = "settings.sync.local_pairing.stop";
inline constexpr const char* pairedWithKey = "settings.sync.local_pairing.paired_with";
// Said of a paired computer, named in quotes before it, that refused this one because it forgot
// the pairing: the pairing stays here, but nothing syncs with it.
inline constexpr const char* forgottenByKey = "settings.sync.local_pairing.forgotten_by";
// The button beside each paired computer that forgets it (with several, Alt+F moves between them).
inline constexpr const char* forgetKey = "settings.sync.local_pairing.forget";
// Asking before a computer is forgotten: the question names it, the message says what follows.
inline constexpr const char* forgetQuestionKey = "settings.sync.local_pairing.forget_question";
inline constexpr const char* forgetMessageKey = "settings.sync.local_pairing.forget_message";
inline constexpr const char* cancelKey = "settings.sync.local_pairing.cancel";
inline constexpr const char* pairAnotherKey = "settings.sync.local_pairing.pair_another";
inline constexpr const char* tryAgainKey = "settings.sync.local_pairing.try_again";
inline constexpr const char* linkUnavailableKey = "settings.sync.local_pairing.link_unavailable";
// Entering the code the other computer shows.
inline constexpr const char* joinPromptKey = "settings.sync.local_pairing.join_prompt";
inline constexpr const char* joinPlaceholderKey = "settings.sync.local_pairing.join_placeholder";
inline constexpr const char* joinKey = "settings.sync.local_pairing.join";

std::string localized(std::string_view key);
} // namespace LocalPairingStrings

} // namespace velmora
