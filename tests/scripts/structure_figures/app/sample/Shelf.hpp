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
    class RefreshHost;

    // Nested and holding nothing but the shelf, yet implementing no interface: a part that forwards to it.
    class Turn {
    public:
        explicit Turn(Shelf& shelf) : shelf_(shelf) {}
        void end() { shelf_.refresh(); }

    private:
        Shelf& shelf_;
    };

    int count_ = 0;
    std::unique_ptr<ShelfListPane> listPane_;
    std::unique_ptr<ShelfDeleteFlow> deleteFlow_;
    std::unique_ptr<ShelfSearchFlow> searchFlow_;
    std::unique_ptr<ShelfEditor> editor_;
    std::unique_ptr<ShelfBadge> badge_;
    std::unique_ptr<StoreHost> storeHost_;
    std::unique_ptr<RefreshHost> refreshHost_;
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

// Derives from the port but declares a function of its own beside the port's: it forwards to the shelf
// rather than implementing the port.
class Shelf::RefreshHost final : public ShelfPort {
public:
    explicit RefreshHost(Shelf& shelf) : shelf_(shelf) {}
    int count() const override { return shelf_.count(); }
    void refresh() override { shelf_.refresh(); }
    void refreshTwice() { shelf_.refresh(); shelf_.refresh(); }

private:
    Shelf& shelf_;
};

} // namespace sample
