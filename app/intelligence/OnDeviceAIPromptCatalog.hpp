#pragma once

namespace velmora {

// The writing prompts. Only the tones live here so far.
namespace OnDeviceAIPromptCatalog {

enum class Tone { rewrite, professional, friendly, concise };

} // namespace OnDeviceAIPromptCatalog

} // namespace velmora
