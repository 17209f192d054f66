#pragma once
// Ownership of one reference of a GObject (GMime, GIO, Pango, pixbuf and SVG objects alike).
#include <glib-object.h>

#include "base/c_handle.hpp"

namespace base {

template <class T>
using GObjectPtr = CHandle<T, g_object_unref>;

}  // namespace base
