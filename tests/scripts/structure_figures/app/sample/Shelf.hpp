#pragma once

#include "app/sample/ShelfPort.hpp"

#include <memory>

namespace sample {

class ShelfListPane;
class ShelfDeleteFlow;
class ShelfSearchFlow;
class ShelfEditor;
class ShelfBadge;

class Shelf : public std::enable_shared_from_this<Shelf> {
public:
    Shelf();
    ~Shelf();
    int count() const { return count_; }
    void refresh();

private:
    friend class ShelfListPane;
    class StoreHost;

    int count_ = 0;
    std::unique_ptr<ShelfListPane> listPane_;
    std::unique_ptr<ShelfDeleteFlow> deleteFlow_;
    std::unique_ptr<ShelfSearchFlow> searchFlow_;
    std::unique_ptr<ShelfEditor> editor_;
    std::unique_ptr<ShelfBadge> badge_;
    std::unique_ptr<StoreHost> storeHost_;
};

// The shelf's own adapter: no state but the shelf, and nothing but the port's functions.
class Shelf::StoreHost final : public ShelfPort {
public:
    explicit StoreHost(Shelf& shelf) : shelf_(shelf) {}
    int count() const override { return shelf_.count(); }
    void refresh() override { shelf_.refresh(); }

private:
    Shelf& shelf_;
};

} // namespace sample
