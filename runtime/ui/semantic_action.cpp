/*
 * Gives each plain invocation its lowercase name. A value outside the seven enumerators, which a
 * cast from the underlying byte can produce, falls out of the switch and reads as "activate".
 */
#include "ui/semantic_action.hpp"

namespace zelk_ui {

std::string_view invocation_name(Invocation kind) {
  switch (kind) {
    case Invocation::Activate:
      return "activate";
    case Invocation::Focus:
      return "focus";
    case Invocation::Toggle:
      return "toggle";
    case Invocation::Increment:
      return "increment";
    case Invocation::Decrement:
      return "decrement";
    case Invocation::Expand:
      return "expand";
    case Invocation::Collapse:
      return "collapse";
  }
  return "activate";
}

}  // namespace zelk_ui
