#pragma once

namespace sample {

// What the store hears the shelf through.
class ShelfPort {
public:
    virtual ~ShelfPort() = default;
    virtual int count() const = 0;
    virtual void refresh() = 0;
};

} // namespace sample
