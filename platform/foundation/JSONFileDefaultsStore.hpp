#pragma once

#include <filesystem>
#include <stdexcept>

#include "platform/foundation/DefaultsStore.hpp"

namespace velmora {

// Keeps the values in one JSON file, by default $XDG_CONFIG_HOME/Velmora/defaults.json
// (~/.config/Velmora/defaults.json when XDG_CONFIG_HOME is unset or not absolute).
//
// The file is an object from key to value. Truth values, numbers, texts and arrays
// are plain JSON (integers without a fraction, doubles always with one, so each
// keeps its type); bytes are {"$data": "<Base64>"}, dates {"$date": <seconds since
// 2001-01-01>}, and a dictionary that would read as one of those tags (a single
// member named "$data", "$date" or "$dict") is wrapped as {"$dict": {...}}.
//
// Saving replaces the file atomically (Files::atomicWrite); the file is 0600 and
// its folder is kept private (0700). Saving throws WriteError or FileError.
// A file that cannot be read as such values is renamed
// "defaults.json.corrupt-<unix seconds>", logged, and loading starts empty; a file
// that can be neither read nor set aside is never overwritten (save() throws).
class JSONFileDefaultsStore : public DefaultsStore {
public:
    class WriteError : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    explicit JSONFileDefaultsStore(std::filesystem::path path = defaultPath());

    static std::filesystem::path defaultPath();

    DefaultsValue::Dictionary load() override;
    void save(const DefaultsValue::Dictionary& values) override;

    const std::filesystem::path& path() const { return path_; }

private:
    void setAside(const char* reason);

    std::filesystem::path path_;
    // Set when a file exists that could not be read or set aside: saving would
    // replace it, so saving refuses instead.
    bool keepsUnreadFile_ = false;
};

} // namespace velmora
