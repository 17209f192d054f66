#pragma once
// One owner type per C free function, so that no C object needs a hand-written deleter:
// `base::CHandle<curl_slist, curl_slist_free_all>` releases the list on every path out.
#include <memory>

namespace base {

template <auto Free>
struct FreeWith {
  template <class T>
  void operator()(T* p) const noexcept {
    if (p != nullptr) Free(p);
  }
};

template <class T, auto Free>
using CHandle = std::unique_ptr<T, FreeWith<Free>>;

}  // namespace base
