/*
 * Asks the desktop's file chooser portal over a private session-bus connection and waits for its
 * answer on a loop run in a main context of this thread's own. `ask_desktop_portal` checks the
 * texts, connects, and makes sure the portal's name is owned or activatable. It then subscribes to
 * the request's Response signal, to the portal's NameOwnerChanged and to the connection's "closed"
 * signal, and only then calls OpenFile or SaveFile. All three handlers share one `Waiting` through
 * their user data, and each calls `finish`, where the first answer wins and the loop is quit. The
 * backend answers none when there is no bus address, no connection, no reachable portal, or when
 * the call itself fails.
 */
#include <gio/gio.h>

#include <atomic>
#include <string>

#include <fmt/format.h>

#include "base/gobject_handle.hpp"
#include "base/log.hpp"
#include "ui/services/portal_backends.hpp"

namespace zelk_ui::portal::detail {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
// Bounds each synchronous call, including OpenFile or SaveFile, which only returns the request's
// handle; the user's choosing is waited for in the loop with no time limit.
constexpr int kCallTimeoutMs = 30'000;

using Connection = base::GObjectPtr<GDBusConnection>;
using Variant = base::CHandle<GVariant, g_variant_unref>;
using Error = base::CHandle<GError, g_error_free>;
using Strings = base::CHandle<const gchar*, g_free>;  // the array only: the strings are borrowed

// Makes `context` the thread's default for the life of the object, so that the private
// connection below delivers its signals to this thread's loop only.
class ThreadContext {
 public:
  // Pushed on construction and popped on destruction; in `ask_desktop_portal` it is declared
  // before the connection and the loop, so it is popped only after both are released.
  ThreadContext() : context_(g_main_context_new()) {
    g_main_context_push_thread_default(context_.get());
  }
  ~ThreadContext() { g_main_context_pop_thread_default(context_.get()); }
  ThreadContext(const ThreadContext&) = delete;
  ThreadContext& operator=(const ThreadContext&) = delete;
  GMainContext* get() const { return context_.get(); }

 private:
  base::CHandle<GMainContext, g_main_context_unref> context_;
};

// Lives on the stack of `ask_desktop_portal` and is handed to every handler as a raw pointer, so
// every subscription must be removed before that function returns.
struct Waiting {
  GMainLoop* loop = nullptr;
  std::optional<PathAnswer> answer;
};

// A later signal, such as the owner leaving after a Response, keeps the first answer and only
// quits the loop again.
void finish(Waiting& waiting, PathAnswer answer) {
  if (!waiting.answer) waiting.answer = std::move(answer);
  g_main_loop_quit(waiting.loop);
}

// org.freedesktop.portal.Request::Response (u response, a{sv} results).
void on_response(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                 GVariant* parameters, gpointer data) {
  auto& waiting = *static_cast<Waiting*>(data);
  // g_variant_get needs the exact type its format names, so any other shape is turned into a
  // failure before it is read.
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) {
    finish(waiting, PickFailed{"the file chooser answered in an unknown form"});
    return;
  }
  // The codes are read as 0 chosen, 1 cancelled and anything else failed.
  guint32 response = 2;
  GVariant* raw_results = nullptr;
  g_variant_get(parameters, "(u@a{sv})", &response, &raw_results);
  Variant results(raw_results);
  if (response == 1) return finish(waiting, PickCancelled{});
  if (response != 0) return finish(waiting, PickFailed{"the file chooser failed"});
  // A missing "uris" entry, or one of another type, leaves `uris` null and `count` at 0, which
  // reads as a cancel; of several URIs only the first is used.
  Variant uris(g_variant_lookup_value(results.get(), "uris", G_VARIANT_TYPE_STRING_ARRAY));
  gsize count = 0;
  // g_variant_get_strv allocates only the array of pointers, so `Strings` frees that array and not
  // the strings it points to.
  const gchar** list = uris ? g_variant_get_strv(uris.get(), &count) : nullptr;
  Strings owned(list);
  if (count == 0) return finish(waiting, PickCancelled{});
  // g_filename_from_uri answers null for anything that is not a file: URI, which becomes a
  // failure.
  base::CHandle<gchar, g_free> path(g_filename_from_uri(list[0], nullptr, nullptr));
  if (!path)
    return finish(waiting, PickFailed{"the file chooser chose something that is not a local file"});
  finish(waiting, std::filesystem::path(path.get()));
}

// Subscribed with the portal's name as the first argument; an empty new owner means the portal
// left the bus while the loop waits, and without this the loop would never end.
void on_owner_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                      GVariant* parameters, gpointer data) {
  const gchar* name = nullptr;
  const gchar* old_owner = nullptr;
  const gchar* new_owner = nullptr;
  g_variant_get(parameters, "(&s&s&s)", &name, &old_owner, &new_owner);
  if (new_owner == nullptr || *new_owner == '\0') {
    finish(*static_cast<Waiting*>(data), PickFailed{"the file chooser went away"});
  }
}

// Turns a lost bus into a failure; exit-on-close is switched off, so the process keeps running.
void on_closed(GDBusConnection*, gboolean, GError*, gpointer data) {
  finish(*static_cast<Waiting*>(data), PickFailed{"the session bus closed"});
}

// True when the portal's name has an owner now, or when the bus lists it among the names it can
// start on demand; a failed call counts as not reachable.
bool portal_reachable(GDBusConnection* connection) {
  Variant owned(g_dbus_connection_call_sync(
      connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "NameHasOwner", g_variant_new("(s)", kPortalName), G_VARIANT_TYPE("(b)"),
      G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr));
  gboolean has_owner = FALSE;
  if (owned) g_variant_get(owned.get(), "(b)", &has_owner);
  if (has_owner) return true;
  Variant names(g_dbus_connection_call_sync(
      connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "ListActivatableNames", nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE,
      kCallTimeoutMs, nullptr, nullptr));
  if (!names) return false;
  Variant list(g_variant_get_child_value(names.get(), 0));
  gsize count = 0;
  Strings strv(g_variant_get_strv(list.get(), &count));
  for (gsize i = 0; i < count; ++i) {
    if (std::string_view(strv.get()[i]) == kPortalName) return true;
  }
  return false;
}

std::string request_path(GDBusConnection* connection, const std::string& token) {
  // The portal names the request after the caller's unique name: ":1.42" becomes "1_42".
  std::string sender = g_dbus_connection_get_unique_name(connection);
  if (!sender.empty() && sender[0] == ':') sender.erase(0, 1);
  for (char& c : sender) {
    if (c == '.') c = '_';
  }
  return fmt::format("/org/freedesktop/portal/desktop/request/{}/{}", sender, token);
}

// Builds the a{sv} options, which the "@a{sv}" format at the call consumes. "handle_token" lets
// the request path be known before the call. Each filter is a(us), where 0 marks a glob pattern.
// For example, "Images" with "*.png" gives ("Images", [(0, "*.png")]).
GVariant* options(const PickRequest& request, const std::string& token) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&builder, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&builder, "{sv}", "modal", g_variant_new_boolean(TRUE));
  if (!request.button().empty()) {
    g_variant_builder_add(&builder, "{sv}", "accept_label",
                          g_variant_new_string(request.button().c_str()));
  }
  if (request.mode() == PickRequest::Mode::Save && !request.suggested_name().empty()) {
    g_variant_builder_add(&builder, "{sv}", "current_name",
                          g_variant_new_string(request.suggested_name().c_str()));
  }
  if (!request.filters().empty()) {
    GVariantBuilder filters;
    g_variant_builder_init(&filters, G_VARIANT_TYPE("a(sa(us))"));
    for (const auto& filter : request.filters()) {
      GVariantBuilder patterns;
      g_variant_builder_init(&patterns, G_VARIANT_TYPE("a(us)"));
      for (const auto& pattern : filter.patterns) {
        g_variant_builder_add(&patterns, "(us)", 0u, pattern.c_str());
      }
      g_variant_builder_add(&filters, "(sa(us))", filter.name.c_str(), &patterns);
    }
    g_variant_builder_add(&builder, "{sv}", "filters", g_variant_builder_end(&filters));
  }
  return g_variant_builder_end(&builder);
}

// The atomic counter gives every request in the process its own token: "zelk1", then "zelk2", even
// when pickers run on two threads at once.
std::string next_token() {
  static std::atomic<unsigned> counter = 0;
  return fmt::format("zelk{}", ++counter);
}

// D-Bus strings must be UTF-8 without NUL; GVariant refuses anything else with a null value.
bool all_texts_valid(const PickRequest& request) {
  // With an explicit length, g_utf8_validate also rejects an embedded NUL byte.
  const auto valid = [](const std::string& text) {
    return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
  };
  if (!valid(request.title()) || !valid(request.button()) || !valid(request.suggested_name()))
    return false;
  for (const auto& filter : request.filters()) {
    if (!valid(filter.name)) return false;
    for (const auto& pattern : filter.patterns) {
      if (!valid(pattern)) return false;
    }
  }
  return true;
}

}  // namespace

std::optional<PathAnswer> ask_desktop_portal(const PickRequest& request) {
  // This is a failure rather than none, so the next backend is not tried with the same texts.
  if (!all_texts_valid(request)) return PickFailed{"the picker's texts are not valid UTF-8"};
  ThreadContext context;
  GError* raw = nullptr;
  base::CHandle<gchar, g_free> address(
      g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  Error error(raw);
  // With no session bus address, none is returned and the next backend is tried.
  if (!address) return std::nullopt;
  // A private connection, so that its signals reach this thread's loop and it closes with us.
  Connection connection(g_dbus_connection_new_for_address_sync(
      address.get(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &raw));
  error.reset(raw);
  if (!connection) return std::nullopt;
  g_dbus_connection_set_exit_on_close(connection.get(), FALSE);
  // The connection is closed before answering none, since nothing below will use it.
  if (!portal_reachable(connection.get())) {
    g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
    return std::nullopt;
  }

  base::CHandle<GMainLoop, g_main_loop_unref> loop(g_main_loop_new(context.get(), FALSE));
  Waiting waiting{loop.get(), std::nullopt};
  // The handle is derived from the token before the call, so the Response subscription just below
  // can be made in advance.
  const std::string token = next_token();
  std::string handle = request_path(connection.get(), token);
  // Subscribed before the call, so that a quick answer cannot be missed.
  guint response_id = g_dbus_connection_signal_subscribe(
      connection.get(), kPortalName, "org.freedesktop.portal.Request", "Response", handle.c_str(),
      nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_response, &waiting, nullptr);
  const guint owner_id = g_dbus_connection_signal_subscribe(
      connection.get(), "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
      "/org/freedesktop/DBus", kPortalName, G_DBUS_SIGNAL_FLAGS_NONE, on_owner_changed, &waiting,
      nullptr);
  const gulong closed_id =
      g_signal_connect(connection.get(), "closed", G_CALLBACK(on_closed), &waiting);

  // The empty first argument passes no parent window.
  const char* method = request.mode() == PickRequest::Mode::Save ? "SaveFile" : "OpenFile";
  Variant reply(g_dbus_connection_call_sync(
      connection.get(), kPortalName, kPortalPath, "org.freedesktop.portal.FileChooser", method,
      g_variant_new("(ss@a{sv})", "", request.title().c_str(), options(request, token)),
      G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &raw));
  error.reset(raw);
  std::optional<PathAnswer> answer;
  // A failed call leaves `answer` empty, so the next backend is tried.
  if (!reply) {
    base::log::info("zelk_ui", "desktop file chooser unavailable",
                    {{"error", error ? error->message : "unknown"}});
  } else {
    const gchar* returned = nullptr;
    g_variant_get(reply.get(), "(&o)", &returned);
    if (returned != nullptr && handle != returned) {
      // Older portals choose the request path themselves.
      g_dbus_connection_signal_unsubscribe(connection.get(), response_id);
      handle = returned;
      response_id = g_dbus_connection_signal_subscribe(
          connection.get(), kPortalName, "org.freedesktop.portal.Request", "Response",
          handle.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_response, &waiting, nullptr);
    }
    // The loop runs only while no handler has answered; `finish` quits it.
    if (!waiting.answer) g_main_loop_run(loop.get());
    answer = std::move(waiting.answer);
  }
  // Every handler is removed before the close, so that the close's "closed" signal and any late
  // Response cannot reach `waiting` after it goes.
  g_signal_handler_disconnect(connection.get(), closed_id);
  g_dbus_connection_signal_unsubscribe(connection.get(), response_id);
  g_dbus_connection_signal_unsubscribe(connection.get(), owner_id);
  g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
  // Let the connection's last events run in our context before it goes.
  while (g_main_context_iteration(context.get(), FALSE)) {
  }
  return answer;
}

}  // namespace zelk_ui::portal::detail
