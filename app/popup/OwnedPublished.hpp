#pragma once

#include "platform/runtime/Published.hpp"

#include <utility>

namespace velmora {

// A Published value that everyone may read and watch but only its owner may
// change: the popup's components publish their state this way, so a view or
// another component changes it only through the owner's operations.
//
//   class Selection {
//   public:
//       OwnedPublished<int, Selection> index{0};   // others: index.get(), index.subscribe(...)
//       void select(int row) { index.set(row); }   // only Selection calls set()
//   };
template <typename T, typename Owner>
class OwnedPublished {
public:
    explicit OwnedPublished(T initial = T{}) : value_(std::move(initial)) {}
    OwnedPublished(const OwnedPublished&) = delete;
    OwnedPublished& operator=(const OwnedPublished&) = delete;

    T get() const { return value_.get(); }

    [[nodiscard]] Subscription subscribe(Executor& deliverOn, typename Published<T>::Callback callback) {
        return value_.subscribe(deliverOn, std::move(callback));
    }

private:
    friend Owner;
    void set(T value) { value_.set(std::move(value)); }

    Published<T> value_;
};

} // namespace velmora
