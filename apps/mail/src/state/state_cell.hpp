#pragma once
// A value shared by several owners on one thread, lent for one read or one mutation at a time.
// Copies of a cell share the value. Any number of reads may overlap; a mutation excludes every
// other borrow. A conflicting borrow is a bug in the caller and stops the program.
#include <cstddef>
#include <memory>
#include <utility>

#include "base/fatal.hpp"

namespace mail {

template <class T>
class StateCell {
  struct Box {
    template <class... A>
    explicit Box(A&&... args) : value(std::forward<A>(args)...) {}
    T value;
    std::ptrdiff_t borrows = 0;  // readers, or -1 while mutably lent
  };

 public:
  class Ref {
   public:
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&& other) noexcept : box_(std::exchange(other.box_, nullptr)) {}
    Ref& operator=(Ref&&) = delete;
    ~Ref() {
      if (box_ != nullptr) --box_->borrows;
    }
    const T& operator*() const { return box_->value; }
    const T* operator->() const { return &box_->value; }

   private:
    friend class StateCell;
    explicit Ref(Box* box) : box_(box) { ++box_->borrows; }
    Box* box_;
  };

  class RefMut {
   public:
    RefMut(const RefMut&) = delete;
    RefMut& operator=(const RefMut&) = delete;
    RefMut(RefMut&& other) noexcept : box_(std::exchange(other.box_, nullptr)) {}
    RefMut& operator=(RefMut&&) = delete;
    ~RefMut() {
      if (box_ != nullptr) box_->borrows = 0;
    }
    T& operator*() const { return box_->value; }
    T* operator->() const { return &box_->value; }

   private:
    friend class StateCell;
    explicit RefMut(Box* box) : box_(box) { box_->borrows = -1; }
    Box* box_;
  };

  explicit StateCell(T value) : box_(std::make_shared<Box>(std::move(value))) {}

  Ref borrow() const {
    if (box_->borrows < 0) base::fatal("shared state borrowed while it is being changed");
    return Ref(box_.get());
  }
  RefMut borrow_mut() const {
    if (box_->borrows != 0) base::fatal("shared state changed while it is borrowed");
    return RefMut(box_.get());
  }

  // One read or one mutation for the duration of `f`.
  template <class F>
  decltype(auto) read(F&& f) const {
    const Ref ref = borrow();
    return std::forward<F>(f)(*ref);
  }
  template <class F>
  decltype(auto) write(F&& f) const {
    const RefMut ref = borrow_mut();
    return std::forward<F>(f)(*ref);
  }

  // Owners sharing the value, this one included.
  long owners() const { return box_.use_count(); }

 private:
  std::shared_ptr<Box> box_;
};

}  // namespace mail
