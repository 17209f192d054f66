// The desktop-portal way of asking, against a private bus daemon with a stand-in portal.
#include <gio/gio.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>

#include "base/atomic_file.hpp"
#include "support/temp_dir.hpp"
#include "ui/services/file_portal.hpp"

namespace zelk_ui::portal {
namespace {

using namespace std::chrono_literals;
using std::filesystem::path;

// Introspection for FakePortal's FileChooser. Both methods take two strings and an options
// dictionary and return a request object path; on_call reads the second string as the title.
constexpr const char* kIntrospection = R"(<node>
  <interface name="org.freedesktop.portal.FileChooser">
    <method name="OpenFile"><arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
    <method name="SaveFile"><arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
  </interface>
</node>)";

// A bus daemon of our own, listening on a socket in a temporary folder.
class PrivateBus {
 public:
  // Writes a session-bus config that listens on a socket in dir_, uses EXTERNAL authentication and
  // allows any send, receive and name. It then starts dbus-daemon in the foreground from a fork.
  // The child exits with 127 if exec fails, and the parent polls for the socket up to 100 × 50 ms.
  PrivateBus() {
    const auto config = dir_ / "bus.conf";
    address_ = "unix:path=" + (dir_ / "bus").string();
    (void)base::write_file_atomically(
        config,
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
        "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig><type>session</type><listen>" +
            address_ +
            "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
            "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/><allow own=\"*\"/>"
            "</policy></busconfig>\n");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::execl("/usr/bin/dbus-daemon", "dbus-daemon", "--nofork", "--config-file", config.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    for (int i = 0; i < 100 && !std::filesystem::exists(dir_ / "bus"); ++i) {
      std::this_thread::sleep_for(50ms);
    }
  }
  // The destructor body runs before dir_ is destroyed, so the daemon is stopped and reaped before
  // its socket folder goes.
  ~PrivateBus() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // The socket's existence is the only readiness check; a daemon that failed to start leaves it
  // missing.
  bool ready() const { return std::filesystem::exists(dir_ / "bus"); }
  const std::string& address() const { return address_; }

 private:
  test_support::TempDir dir_;
  std::string address_;
  pid_t pid_ = -1;
};

// What the stand-in portal does with the next request.
enum class Reply { Choose, Cancel, Fail, Vanish };

// The portal's FileChooser on its own thread and main loop.
class FakePortal {
 public:
  // thread_ is declared last, so the thread starts only after the mutex, the promise and the
  // pointers exist. Waiting on ready_ returns once the object is registered and the name
  // requested.
  explicit FakePortal(const std::string& address) : thread_([this, address] { run(address); }) {
    ready_.get_future().wait();
  }
  ~FakePortal() {
    // Quitting the loop lets run close the connection and free its objects before join returns.
    g_main_loop_quit(loop_);
    thread_.join();
  }

  // The reply and uri stay in force for every following request until changed.
  void next(Reply reply, std::string uri = {}) {
    std::lock_guard lock(mutex_);
    reply_ = reply;
    uri_ = std::move(uri);
  }
  std::string last_call() {
    std::lock_guard lock(mutex_);
    return last_call_;
  }

 private:
  // A new context pushed as thread default makes the connection and its method calls dispatch on
  // this thread's loop. The connection authenticates and registers with the bus. The object goes
  // at the desktop path, and the name is requested before ready_ lets the constructor return.
  void run(const std::string& address) {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    loop_ = g_main_loop_new(context, FALSE);
    connection_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    static const GDBusInterfaceVTable vtable = {&FakePortal::on_call, nullptr, nullptr, {}};
    g_dbus_connection_register_object(connection_, "/org/freedesktop/portal/desktop",
                                      info->interfaces[0], &vtable, this, nullptr, nullptr);
    own(true);
    ready_.set_value();
    g_main_loop_run(loop_);
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
    g_dbus_node_info_unref(info);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  // Requests or releases org.freedesktop.portal.Desktop synchronously with a 5 s timeout; the
  // reply, or a failure, is ignored.
  void own(bool take) {
    GVariant* result = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        take ? "RequestName" : "ReleaseName",
        take ? g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u)
             : g_variant_new("(s)", "org.freedesktop.portal.Desktop"),
        nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (result) g_variant_unref(result);
  }

  // Runs on the portal thread for each call. Missing options keep their defaults ("none" or
  // empty), and the filters are printed as text so the test can compare them through last_call.
  static void on_call(GDBusConnection* connection, const gchar* sender, const gchar*, const gchar*,
                      const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                      gpointer data) {
    auto& self = *static_cast<FakePortal*>(data);
    const gchar* title = nullptr;
    GVariant* options = nullptr;
    g_variant_get(parameters, "(&s&s@a{sv})", nullptr, &title, &options);
    const gchar* token = "none";
    const gchar* accept = "";
    const gchar* name = "";
    g_variant_lookup(options, "handle_token", "&s", &token);
    g_variant_lookup(options, "accept_label", "&s", &accept);
    g_variant_lookup(options, "current_name", "&s", &name);
    GVariant* filters = g_variant_lookup_value(options, "filters", G_VARIANT_TYPE("a(sa(us))"));
    gchar* filter_text = filters ? g_variant_print(filters, FALSE) : g_strdup("none");
    // The handle joins the sender's unique name without its colon and the token. Dots past index
    // 40, the length of the fixed prefix, become underscores. E.g. sender :1.5 and token t give
    // .../request/1_5/t.
    std::string handle =
        std::string("/org/freedesktop/portal/desktop/request/") + (sender + 1) + "/" + token;
    for (std::size_t i = 40; i < handle.size(); ++i) {
      if (handle[i] == '.') handle[i] = '_';
    }
    Reply reply;
    std::string uri;
    {
      // The mutex guards reply_, uri_ and last_call_, which the test thread sets and reads.
      std::lock_guard lock(self.mutex_);
      self.last_call_ =
          std::string(method) + "|" + title + "|" + accept + "|" + name + "|" + filter_text;
      reply = self.reply_;
      uri = self.uri_;
    }
    g_free(filter_text);
    if (filters) g_variant_unref(filters);
    g_variant_unref(options);
    // The handle is returned on this connection before the Response signal is sent on it, so the
    // caller has the path when the signal arrives.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", handle.c_str()));
    // Vanish releases the portal name and sends no Response, leaving the caller to notice that the
    // name's owner is gone.
    if (reply == Reply::Vanish) {
      self.own(false);
      return;
    }
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    if (reply == Reply::Choose) {
      const gchar* uris[] = {uri.c_str(), nullptr};
      g_variant_builder_add(&results, "{sv}", "uris", g_variant_new_strv(uris, 1));
    }
    // The Response code is 0 for a choice, 1 for a cancel and 2 otherwise; only a choice carries a
    // uris entry.
    const guint32 code = reply == Reply::Choose ? 0 : reply == Reply::Cancel ? 1 : 2;
    g_dbus_connection_emit_signal(connection, sender, handle.c_str(),
                                  "org.freedesktop.portal.Request", "Response",
                                  g_variant_new("(ua{sv})", code, &results), nullptr);
  }

  std::promise<void> ready_;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* connection_ = nullptr;
  std::mutex mutex_;
  Reply reply_ = Reply::Cancel;
  std::string uri_;
  std::string last_call_;
  std::thread thread_;
};

template <class T>
PickAnswer<T> answer_of(PortalRequest<T> request) {
  // A timeout becomes PickFailed, so a lost Response fails the comparison instead of blocking.
  auto answer = request.wait_for(20s);
  if (!answer) return PickFailed{"no answer within the test's limit"};
  return std::move(*answer);
}

TEST(DesktopPortal, AsksTheFileChooserAndFollowsItsResponse) {
  // Skipped where dbus-daemon is absent, since the private bus cannot start.
  if (!std::filesystem::exists("/usr/bin/dbus-daemon")) GTEST_SKIP() << "no dbus-daemon";
  PrivateBus bus;
  ASSERT_TRUE(bus.ready());
  test_support::TempDir empty;
  test_support::ScopedEnv bus_env("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str());
  // An empty PATH leaves no zenity to fall back on, so only the fake portal can answer.
  test_support::ScopedEnv path_env("PATH", empty.path().c_str());
  auto portal = std::make_unique<FakePortal>(bus.address());

  const auto save = [] {
    return answer_of(PickRequest::save("Save attachment", "Save", "report.pdf")
                         .thread_name("mail-portal-save-attachment")
                         .filter(FileFilter::all_files())
                         .send());
  };
  struct Case {
    const char* name;
    Reply reply;
    std::string uri;
    PickAnswer<path> expected;
  };
  const Case cases[] = {
      {"a chosen file", Reply::Choose, "file:///tmp/My%20Report.pdf", path("/tmp/My Report.pdf")},
      {"cancelled", Reply::Cancel, "", PickCancelled{}},
      {"failed", Reply::Fail, "", PickFailed{"the file chooser failed"}},
      {"a chosen item that is no local file", Reply::Choose, "https://example.com/x",
       PickFailed{"the file chooser chose something that is not a local file"}},
  };
  for (const auto& c : cases) {
    portal->next(c.reply, c.uri);
    EXPECT_EQ(save(), c.expected) << c.name;
    // Every save case sends the same request: method, title, accept label, suggested name and the
    // printed all-files filter.
    EXPECT_EQ(portal->last_call(),
              "SaveFile|Save attachment|Save|report.pdf|[('All files', [(0, '*')])]")
        << c.name;
  }

  // Opening hands back the chosen file, already open.
  test_support::TempDir dir;
  ASSERT_TRUE(base::write_file_atomically(dir / "notes.txt", "hi"));
  gchar* uri = g_filename_to_uri((dir / "notes.txt").c_str(), nullptr, nullptr);
  portal->next(Reply::Choose, uri);
  g_free(uri);
  auto opened = answer_of(PickRequest::open("Attach file", "Attach").send_open_file());
  ASSERT_TRUE(std::holds_alternative<OpenedFile>(opened));
  EXPECT_EQ(std::get<OpenedFile>(opened).display_name(), "notes.txt");
  // The open request sets no suggested name, so that field stays empty.
  EXPECT_TRUE(portal->last_call().starts_with("OpenFile|Attach file|Attach||"));

  // Texts D-Bus cannot carry are refused before any call, filters included.
  const std::string bad = "caf\xe9";
  // A lone 0xE9 byte is not valid UTF-8. Each maker puts it in one place, as a captureless lambda
  // that converts to a function pointer.
  const std::pair<const char*, PickRequest (*)(const std::string&)> refused[] = {
      {"title", [](const std::string& t) { return PickRequest::save(t, "Save", "a.pdf"); }},
      {"suggested name", [](const std::string& t) { return PickRequest::save("Save", "Save", t); }},
      {"filter name",
       [](const std::string& t) {
         return PickRequest::open("Attach", "Attach").filter({t, {"*"}});
       }},
      {"filter pattern",
       [](const std::string& t) {
         return PickRequest::open("Attach", "Attach").filter({"Files", {"*." + t}});
       }},
  };
  for (const auto& [name, make] : refused) {
    EXPECT_EQ(answer_of(make(bad).send()),
              (PickAnswer<path>{PickFailed{"the picker's texts are not valid UTF-8"}}))
        << name;
  }

  // A portal that goes away while the user is choosing ends the picker instead of hanging it.
  portal->next(Reply::Vanish);
  // With the name released and no Response sent, the request must end with this failure rather
  // than run into the 20 s limit.
  EXPECT_EQ(save(), (PickAnswer<path>{PickFailed{"the file chooser went away"}}));
}

}  // namespace
}  // namespace zelk_ui::portal
