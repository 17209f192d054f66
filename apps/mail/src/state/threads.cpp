#include <algorithm>
#include <deque>
#include <unordered_map>

#include "records/message_id.hpp"
#include "records/subject.hpp"
#include "state/store.hpp"

namespace mail {
namespace {

std::optional<std::string> normalized(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return strip_angle_brackets(std::string_view(*text));
}

// The reply graph of one view: every message points at most at one parent, the message of the
// view that carries the Message-ID its In-Reply-To names.
struct ReplyGraph {
  std::vector<const MailMessage*> view;
  std::vector<std::optional<std::string>> own_id;    // normalized Message-ID
  std::vector<std::optional<std::string>> reply_to;  // normalized In-Reply-To
  std::vector<std::optional<std::size_t>> parent;    // position in view

  explicit ReplyGraph(std::vector<const MailMessage*> messages) : view(std::move(messages)) {
    const std::size_t n = view.size();
    own_id.reserve(n);
    reply_to.reserve(n);
    parent.assign(n, std::nullopt);
    // When several messages share a Message-ID, the last one in view order (the oldest) wins.
    std::unordered_map<std::string_view, std::size_t> index;
    index.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      own_id.push_back(normalized(view[i]->message_id));
      reply_to.push_back(normalized(view[i]->in_reply_to));
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (own_id[i]) index.insert_or_assign(*own_id[i], i);
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (!reply_to[i]) continue;
      if (auto it = index.find(*reply_to[i]); it != index.end()) parent[i] = it->second;
    }
  }

  std::deque<std::string> id_texts;  // keys of messages without a Message-ID

  std::string_view own_key(std::size_t i) {
    if (own_id[i]) return *own_id[i];
    return id_texts.emplace_back(view[i]->id.to_string());
  }

  // The key of a message whose parent is not in the view: the In-Reply-To it names, else its own.
  std::string_view root_key(std::size_t i) {
    return reply_to[i] ? std::string_view(*reply_to[i]) : own_key(i);
  }

  // Each message's conversation key: walking up its reply chain, the key where the walk ends, or,
  // when the walk comes back to a message it passed (a reply cycle), that message's own key.
  // The graph has one parent per message, so every message is walked once: a message reached
  // from another shares its key, except the members of a cycle, which each keep their own.
  std::vector<std::string_view> keys() {
    enum class Mark : std::uint8_t { unseen, on_path, done };
    const std::size_t n = view.size();
    std::vector<std::string_view> key(n);
    std::vector<Mark> mark(n, Mark::unseen);
    std::vector<std::size_t> path_position(n, 0);
    std::vector<std::size_t> path;
    for (std::size_t start = 0; start < n; ++start) {
      if (mark[start] == Mark::done) continue;
      path.clear();
      std::size_t current = start;
      std::string_view shared;
      for (;;) {
        if (mark[current] == Mark::done) {
          shared = key[current];
          break;
        }
        if (mark[current] == Mark::on_path) {
          const std::size_t entry = path_position[current];
          for (std::size_t j = entry; j < path.size(); ++j) {
            key[path[j]] = own_key(path[j]);
            mark[path[j]] = Mark::done;
          }
          shared = key[current];
          path.resize(entry);
          break;
        }
        mark[current] = Mark::on_path;
        path_position[current] = path.size();
        path.push_back(current);
        if (!parent[current]) {
          shared = root_key(current);
          break;
        }
        current = *parent[current];
      }
      for (const std::size_t i : path) {
        key[i] = shared;
        mark[i] = Mark::done;
      }
    }
    return key;
  }
};

bool oldest_first(const MailMessage* a, const MailMessage* b) {
  if (a->date != b->date) return a->date < b->date;
  return a->id.bytes < b->id.bytes;
}

}  // namespace

std::vector<MailThread> MailStore::threads(FolderRole role) const {
  ReplyGraph graph(messages_in_folder(role));
  const std::vector<std::string_view> keys = graph.keys();

  // Groups in the order the newest-first view first meets them; the final sort is stable, so
  // conversations with the same newest date keep that order on every call.
  struct Group {
    std::string_view key;
    std::vector<const MailMessage*> members;
  };
  std::vector<Group> groups;
  std::unordered_map<std::string_view, std::size_t> group_of;
  group_of.reserve(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    auto [it, inserted] = group_of.try_emplace(keys[i], groups.size());
    if (inserted) groups.push_back(Group{keys[i], {}});
    groups[it->second].members.push_back(graph.view[i]);
  }

  for (Group& group : groups) std::ranges::sort(group.members, oldest_first);
  // Newest conversation first, by the date of each group's newest (now last) member.
  std::vector<std::size_t> by_date(groups.size());
  for (std::size_t i = 0; i < by_date.size(); ++i) by_date[i] = i;
  std::ranges::stable_sort(by_date, std::ranges::greater{},
                           [&](std::size_t i) { return groups[i].members.back()->date; });

  std::vector<MailThread> out;
  out.reserve(groups.size());
  for (const std::size_t i : by_date) {
    const Group& group = groups[i];
    MailThread& thread = out.emplace_back(
        MailThread{std::string(group.key), thread_subject(*group.members.front()), {}});
    thread.ids.reserve(group.members.size());
    for (const MailMessage* m : group.members) thread.ids.push_back(m->id);
  }
  return out;
}

}  // namespace mail
