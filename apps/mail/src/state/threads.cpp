#include <algorithm>
#include <deque>
#include <functional>
#include <limits>

#include "records/message_id.hpp"
#include "records/subject.hpp"
#include "state/probe_index.hpp"
#include "state/store.hpp"

namespace mail {
namespace {

constexpr std::uint32_t kNone = ProbeIndex::kNone;

// Gives every distinct text one small number, so that the grouping below compares and indexes
// numbers instead of hashing the same identifiers again at every step. The texts are borrowed.
class TextTokens {
 public:
  explicit TextTokens(std::size_t expected) : index_(expected) {
    texts_.reserve(expected);
    hashes_.reserve(expected);
  }

  std::uint32_t token(std::string_view text) {
    const std::size_t hash = std::hash<std::string_view>{}(text);
    index_.make_room(texts_.size(), [&](std::uint32_t token) { return hashes_[token]; });
    std::uint32_t& slot = index_.slot(
        hash, [&](std::uint32_t token) { return hashes_[token] == hash && texts_[token] == text; });
    if (slot == kNone) {
      slot = static_cast<std::uint32_t>(texts_.size());
      texts_.push_back(text);
      hashes_.push_back(hash);
    }
    return slot;
  }

  std::string_view text(std::uint32_t token) const { return texts_[token]; }
  std::size_t hash(std::uint32_t token) const { return hashes_[token]; }
  std::size_t size() const { return texts_.size(); }

 private:
  ProbeIndex index_;
  std::vector<std::string_view> texts_;
  std::vector<std::size_t> hashes_;
};

// One message of the view, with what the grouping reads from it taken in a single visit.
struct Entry {
  std::int64_t date;
  const MailMessage* message;
  std::uint32_t own_id;    // Message-ID
  std::uint32_t reply_to;  // In-Reply-To
};

// The reply graph of one view: every message points at most at one parent, the message of the
// view that carries the Message-ID its In-Reply-To names. Identifiers are compared with their
// angle brackets and surrounding white space stripped, as tokens of `tokens`.
struct ReplyGraph {
  const std::vector<Entry>& view;
  TextTokens& tokens;
  std::vector<std::uint32_t> parent;  // position in view
  std::deque<std::string> id_texts;   // keys of messages without a Message-ID

  ReplyGraph(const std::vector<Entry>& entries, TextTokens& text_tokens)
      : view(entries), tokens(text_tokens) {
    const std::size_t n = view.size();
    // When several messages share a Message-ID, the last one in view order (the oldest) wins.
    std::vector<std::uint32_t> carrier(tokens.size(), kNone);
    for (std::size_t i = 0; i < n; ++i) {
      if (view[i].own_id != kNone) carrier[view[i].own_id] = static_cast<std::uint32_t>(i);
    }
    parent.assign(n, kNone);
    for (std::size_t i = 0; i < n; ++i) {
      if (view[i].reply_to != kNone) parent[i] = carrier[view[i].reply_to];
    }
  }

  std::uint32_t own_key(std::size_t i) {
    if (view[i].own_id != kNone) return view[i].own_id;
    return tokens.token(id_texts.emplace_back(view[i].message->id.to_string()));
  }

  // The key of a message whose parent is not in the view: the In-Reply-To it names, else its own.
  std::uint32_t root_key(std::size_t i) {
    return view[i].reply_to != kNone ? view[i].reply_to : own_key(i);
  }

  // Each message's conversation key: walking up its reply chain, the key where the walk ends, or,
  // when the walk comes back to a message it passed (a reply cycle), that message's own key.
  // The graph has one parent per message, so every message is walked once: a message reached
  // from another shares its key, except the members of a cycle, which each keep their own.
  std::vector<std::uint32_t> keys() {
    const std::size_t n = view.size();
    // A message is done once it has a key, and on the walk's path while it has a position there.
    std::vector<std::uint32_t> key(n, kNone);
    std::vector<std::size_t> path_position(n, kUnwalked);
    std::vector<std::size_t> path;
    for (std::size_t start = 0; start < n; ++start) {
      if (key[start] != kNone) continue;
      path.clear();
      std::size_t current = start;
      std::uint32_t shared = kNone;
      for (;;) {
        if (key[current] != kNone) {
          shared = key[current];
          break;
        }
        if (path_position[current] != kUnwalked) {
          const std::size_t entry = path_position[current];
          for (std::size_t j = entry; j < path.size(); ++j) key[path[j]] = own_key(path[j]);
          shared = key[current];
          path.resize(entry);
          break;
        }
        path_position[current] = path.size();
        path.push_back(current);
        if (parent[current] == kNone) {
          shared = root_key(current);
          break;
        }
        current = parent[current];
      }
      for (const std::size_t i : path) key[i] = shared;
    }
    return key;
  }

  static constexpr std::size_t kUnwalked = std::numeric_limits<std::size_t>::max();
};

}  // namespace

IdentifierHashes identifier_hashes(const MailMessage& message) {
  const auto hash_of = [](const std::optional<std::string>& text) -> std::optional<std::uint64_t> {
    const std::optional<std::string_view> core = text ? angle_bracket_core(*text) : std::nullopt;
    if (!core) return std::nullopt;
    return static_cast<std::uint64_t>(std::hash<std::string_view>{}(*core));
  };
  return {hash_of(message.message_id), hash_of(message.in_reply_to)};
}

GroupedView group_conversations(std::span<const MailMessage* const> messages) {
  TextTokens tokens(2 * messages.size());
  const auto token_of = [&](const std::optional<std::string>& text) {
    if (!text) return kNone;
    const auto core = angle_bracket_core(*text);
    return core ? tokens.token(*core) : kNone;
  };
  std::vector<Entry> view;
  view.reserve(messages.size());
  GroupedView out;
  out.identifiers.reserve(messages.size());
  const auto hash_of = [&](std::uint32_t token) -> std::optional<std::uint64_t> {
    if (token == kNone) return std::nullopt;
    return static_cast<std::uint64_t>(tokens.hash(token));
  };
  for (const MailMessage* message : messages) {
    const Entry& entry = view.emplace_back(Entry{
        message->date, message, token_of(message->message_id), token_of(message->in_reply_to)});
    out.identifiers.push_back({hash_of(entry.own_id), hash_of(entry.reply_to)});
  }
  ReplyGraph graph(view, tokens);
  const std::vector<std::uint32_t> keys = graph.keys();

  // Groups numbered in the order the newest-first view first meets them. A group is first met at
  // its newest member, so that order is already newest conversation first, and conversations with
  // the same newest date keep it on every call.
  std::vector<std::uint32_t> group_of_key(tokens.size(), kNone);
  std::vector<std::uint32_t> key_of_group;
  std::vector<std::uint32_t> group_of(view.size());
  for (std::size_t i = 0; i < view.size(); ++i) {
    std::uint32_t& group = group_of_key[keys[i]];
    if (group == kNone) {
      group = static_cast<std::uint32_t>(key_of_group.size());
      key_of_group.push_back(keys[i]);
    }
    group_of[i] = group;
  }
  // Every group's members side by side, in group order, as positions in the view.
  std::vector<std::size_t> start(key_of_group.size() + 1, 0);
  for (const std::uint32_t group : group_of) ++start[group + 1];
  for (std::size_t g = 1; g < start.size(); ++g) start[g] += start[g - 1];
  std::vector<std::uint32_t> grouped(view.size());
  {
    std::vector<std::size_t> next(start.begin(), start.end() - 1);
    for (std::size_t i = 0; i < view.size(); ++i) {
      grouped[next[group_of[i]]++] = static_cast<std::uint32_t>(i);
    }
  }
  // Members oldest first, equal dates by id bytes.
  const auto oldest_first = [&](std::uint32_t a, std::uint32_t b) {
    if (view[a].date != view[b].date) return view[a].date < view[b].date;
    return view[a].message->id.bytes < view[b].message->id.bytes;
  };

  out.threads.reserve(key_of_group.size());
  out.first_met.reserve(key_of_group.size());
  out.members.reserve(view.size());
  for (std::size_t g = 0; g < key_of_group.size(); ++g) {
    const auto first = grouped.begin() + static_cast<std::ptrdiff_t>(start[g]);
    const auto last = grouped.begin() + static_cast<std::ptrdiff_t>(start[g + 1]);
    // Members are placed in view order, so the group's first is where the view met it.
    out.first_met.push_back(*first);
    std::sort(first, last, oldest_first);
    MailThread& thread = out.threads.emplace_back(MailThread{
        std::string(tokens.text(key_of_group[g])), thread_subject(*view[*first].message), {}});
    thread.ids.reserve(static_cast<std::size_t>(last - first));
    for (auto it = first; it != last; ++it) {
      thread.ids.push_back(view[*it].message->id);
      out.members.push_back(*it);
    }
  }
  return out;
}

std::vector<MailThread> MailStore::threads(FolderRole role) const {
  return std::move(group_conversations(messages_in_folder(role)).threads);
}

}  // namespace mail
