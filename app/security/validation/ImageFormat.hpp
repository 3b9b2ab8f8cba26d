#pragma once

namespace velmora {

// The image formats the content checks accept, told apart by their signatures.
enum class ImageFormat { png, jpeg, gif, tiff, bmp, heic, webp };

} // namespace velmora
