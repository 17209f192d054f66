#include "state/folder_conversations.hpp"

#include <algorithm>
#include <functional>
#include <numeric>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "base/fatal.hpp"

namespace mail {
namespace {

// How many messages that left the view are remembered beyond as many as are in it.
constexpr std::size_t kForgetAfter = 4'096;

std::uint64_t text_hash(std::string_view text) {
  return static_cast<std::uint64_t>(std::hash<std::string_view>{}(text));
}

// The hash of the text a message is keyed by when nothing else keys it: its Message-ID, else its
// id's text.
std::uint64_t own_text(const MailMessage& message, const IdentifierHashes& identifiers) {
  return identifiers.own ? *identifiers.own : text_hash(message.id.to_string());
}

// What the conversations of a view take from a member: its date and identifiers, and the subject of
// the oldest (which names its conversation), as one hash. A change that leaves it and the view's
// members alone (a read flag; a star outside the Starred view) leaves the conversations as they
// are. A later member's subject is left out: reading every subject would cost grouping a large
// folder a tenth more, and a member whose subject starts to count is regrouped then anyway.
std::uint64_t shape_of(const MailMessage& message, const IdentifierHashes& identifiers,
                       bool oldest) {
  constexpr std::uint64_t kAbsent = 0x8A5CD789635D2DFFULL;  // apart from any text's hash
  const auto combine = [](std::uint64_t hash, std::uint64_t value) {
    return hash ^ (value + 0x9E3779B97F4A7C15ULL + (hash << 6) + (hash >> 2));
  };
  std::uint64_t hash = static_cast<std::uint64_t>(message.date);
  hash = combine(hash, identifiers.own.value_or(kAbsent));
  hash = combine(hash, identifiers.reply.value_or(kAbsent));
  return oldest ? combine(hash, text_hash(message.subject)) : hash;
}

const MailMessage& loaded(const MailStore& store, const base::Uuid& id) {
  const MailMessage* message = store.get(id);
  if (message == nullptr) base::fatal("a kept conversation holds a message the store lost");
  return *message;
}

// Where the newest-first view meets a message or a conversation: a later date first, then the
// earlier place in the store's order.
struct ViewPlace {
  std::int64_t date;
  std::uint64_t place;

  bool before(const ViewPlace& other) const {
    return date != other.date ? date > other.date : place < other.place;
  }
};

ViewPlace view_place(const MailStore& store, const MailMessage& message) {
  const std::optional<std::uint64_t> place = store.place(message.id);
  if (!place) base::fatal("placing a message the store does not hold");
  return {message.date, *place};
}

// Where the view first meets a conversation: at its newest member, the first of those dated alike.
// Members are oldest first, equal dates by id bytes, so those are the last few.
ViewPlace first_met(const MailStore& store, const MailThread& thread) {
  ViewPlace met = view_place(store, loaded(store, thread.ids.back()));
  for (auto it = thread.ids.rbegin() + 1; it != thread.ids.rend(); ++it) {
    const MailMessage& member = loaded(store, *it);
    if (member.date != met.date) break;
    met.place = std::min(met.place, view_place(store, member).place);
  }
  return met;
}

// Whether `row` is among `leaving`, the rows taking leave of the list in order.
bool leaves(const std::vector<std::size_t>& leaving, std::size_t row) {
  return std::ranges::binary_search(leaving, row);
}

MessageRow row_of_thread(const MailThread& thread) {
  return {thread.ids.back(), thread.ids.size()};
}

}  // namespace

FolderConversations::FolderConversations(const MailStore& store, FolderRole folder)
    : folder_(folder) {
  rebuild(store);
}

FolderConversations::FolderConversations(const MailStore& store, FolderRole folder,
                                         std::vector<MailStore::Placed> view)
    : folder_(folder) {
  rebuild(store, std::move(view));
}

std::optional<std::size_t> FolderConversations::row_of(const base::Uuid& id) const {
  const std::optional<std::uint32_t> entry = members_.entry_of(id);
  if (!entry) return std::nullopt;
  const std::uint32_t slot = member_links_[*entry].conversation;
  if (slot == kNone) return std::nullopt;
  return row_of_slot_[slot];
}

std::size_t FolderConversations::regroup_limit(const MailStore& store) const {
  return std::max<std::size_t>(1'024, store.message_count(folder_) / 8);
}

void FolderConversations::rebuild(const MailStore& store, std::vector<MailStore::Placed> placed) {
  revision_ = store.revision();
  std::vector<const MailMessage*> view;
  view.reserve(placed.size());
  for (const MailStore::Placed& entry : placed) view.push_back(entry.message);
  GroupedView grouped = group_conversations(view);
  threads_ = std::move(grouped.threads);
  rows_.clear();
  rows_.reserve(threads_.size());
  for (const MailThread& thread : threads_) rows_.push_back(row_of_thread(thread));
  members_ = ShapeTable(view.size());
  member_links_.clear();
  member_links_.reserve(view.size());
  in_view_ = 0;
  links_ = TextLinks(2 * view.size());
  slot_of_row_.resize(threads_.size());
  std::iota(slot_of_row_.begin(), slot_of_row_.end(), 0u);
  row_of_slot_ = slot_of_row_;
  free_slots_.clear();
  std::size_t member = 0;
  for (std::size_t row = 0; row < threads_.size(); ++row) {
    for (std::size_t k = 0; k < threads_[row].ids.size(); ++k) {
      const std::uint32_t at = grouped.members[member++];
      join(*placed[at].message, placed[at].place, grouped.identifiers[at],
           static_cast<std::uint32_t>(row), k == 0);
    }
  }
}

void FolderConversations::join(const MailMessage& message, std::uint64_t place,
                               const IdentifierHashes& identifiers, std::uint32_t slot,
                               bool oldest) {
  const std::uint32_t entry = members_.assign(message.id, shape_of(message, identifiers, oldest));
  if (entry == member_links_.size()) member_links_.emplace_back();
  Member& member = member_links_[entry];
  member.place = place;
  member.oldest = oldest;
  if (member.conversation == kNone) {
    member.own_text = own_text(message, identifiers);
    member.replies = identifiers.reply.has_value();
    member.reply_text = identifiers.reply.value_or(0);
    links_.add(member.own_text, entry);
    if (member.replies) links_.add(member.reply_text, entry);
    ++in_view_;
  }
  member.conversation = slot;
}

void FolderConversations::leave(std::uint32_t entry) {
  Member& member = member_links_[entry];
  links_.remove(member.own_text, entry);
  if (member.replies) links_.remove(member.reply_text, entry);
  member.conversation = kNone;
  --in_view_;
}

bool FolderConversations::catch_up(const MailStore& store) {
  if (revision_ == store.revision()) return false;
  const std::optional<std::vector<base::Uuid>> changed = store.changed_since(revision_);
  // Messages that left the view stay remembered, so that one coming back finds its entry; a folder
  // that new mail passes through for weeks would hold every one of them without this bound.
  if (!changed || members_.size() > 2 * in_view_ + kForgetAfter) {
    rebuild(store);
    return true;
  }
  revision_ = store.revision();
  std::vector<std::uint32_t> slots;
  std::vector<const MailMessage*> arrivals;
  for (const base::Uuid& id : *changed) {
    const MailMessage* message = store.get(id);
    const bool in_view = message != nullptr && in_folder_view(*message, folder_);
    const std::optional<std::uint32_t> entry = members_.entry_of(id);
    const bool was = entry && member_links_[*entry].conversation != kNone;
    if (!in_view && !was) continue;
    // A read flag, or a star outside the Starred view, leaves the conversations as they are.
    if (in_view && was &&
        members_.value(*entry) ==
            shape_of(*message, identifier_hashes(*message), member_links_[*entry].oldest) &&
        member_links_[*entry].place == store.place(id)) {
      continue;
    }
    if (was) {
      slots.push_back(member_links_[*entry].conversation);
      leave(*entry);
    }
    if (in_view) arrivals.push_back(message);
  }
  if (slots.empty() && arrivals.empty()) return false;
  // Counted after the changes that leave every conversation alone are set aside, so that marking
  // a whole large folder read regroups nothing.
  if (slots.size() + arrivals.size() > regroup_limit(store) ||
      !regroup(store, std::move(slots), std::move(arrivals))) {
    rebuild(store);
  }
  return true;
}

bool FolderConversations::regroup(const MailStore& store, std::vector<std::uint32_t> slots,
                                  std::vector<const MailMessage*> arrivals) {
  // Gathers every conversation sharing a text with a message to regroup, until none is left: then
  // no message outside could be a parent, a child or a rival carrier of one inside.
  const std::size_t limit = regroup_limit(store);
  std::vector<const MailMessage*> part = std::move(arrivals);
  std::vector<std::uint64_t> texts;
  for (const MailMessage* message : part) {
    const IdentifierHashes identifiers = identifier_hashes(*message);
    texts.push_back(own_text(*message, identifiers));
    if (identifiers.reply) texts.push_back(*identifiers.reply);
  }
  std::unordered_set<std::uint32_t> reached(slots.begin(), slots.end());
  slots.assign(reached.begin(), reached.end());
  std::unordered_set<std::uint64_t> followed;
  std::size_t next_slot = 0, next_text = 0;
  while (next_slot < slots.size() || next_text < texts.size()) {
    if (next_slot < slots.size()) {
      const std::uint32_t slot = slots[next_slot++];
      for (const base::Uuid& id : threads_[row_of_slot_[slot]].ids) {
        const std::uint32_t entry = *members_.entry_of(id);
        const Member& member = member_links_[entry];
        if (member.conversation != slot) continue;  // changed: among the arrivals, or gone
        part.push_back(&loaded(store, id));
        texts.push_back(member.own_text);
        if (member.replies) texts.push_back(member.reply_text);
      }
      if (part.size() > limit) return false;
      continue;
    }
    const std::uint64_t text = texts[next_text++];
    if (!followed.insert(text).second) continue;
    links_.for_each(text, [&](std::uint32_t entry) {
      const std::uint32_t slot = member_links_[entry].conversation;
      if (reached.insert(slot).second) slots.push_back(slot);
    });
  }

  // The part in view order, grouped as the whole view would group it.
  std::vector<std::pair<ViewPlace, const MailMessage*>> placed;
  placed.reserve(part.size());
  for (const MailMessage* message : part) placed.emplace_back(view_place(store, *message), message);
  std::ranges::sort(placed, [](const auto& a, const auto& b) { return a.first.before(b.first); });
  std::vector<const MailMessage*> view;
  view.reserve(placed.size());
  for (const auto& entry : placed) view.push_back(entry.second);
  GroupedView grouped = group_conversations(view);

  // The reached conversations leave the list, and their slots are free again. Each new one goes
  // before the first row staying that the view meets after it; they come in view order already.
  std::vector<std::size_t> leaving;
  for (const std::uint32_t slot : slots) {
    leaving.push_back(row_of_slot_[slot]);
    free_slots_.push_back(slot);
  }
  std::ranges::sort(leaving);
  const auto is_leaving = [&](std::size_t row) { return leaves(leaving, row); };
  std::vector<std::size_t> before_row(grouped.threads.size());
  std::size_t low = 0;
  for (std::size_t g = 0; g < grouped.threads.size(); ++g) {
    const ViewPlace met = placed[grouped.first_met[g]].first;
    // A leaving row answers as the row staying before it, which keeps the answers in order.
    const auto met_before = [&](std::size_t row) {
      for (; is_leaving(row); --row) {
        if (row == 0) return true;
      }
      return first_met(store, threads_[row]).before(met);
    };
    std::size_t count = threads_.size() - low;
    while (count > 0) {
      const std::size_t half = count / 2;
      if (met_before(low + half)) {
        low += half + 1;
        count -= half + 1;
      } else {
        count = half;
      }
    }
    before_row[g] = low;
  }

  const std::vector<std::uint32_t> new_slots =
      rearrange(leaving, before_row, std::move(grouped.threads));
  std::size_t member = 0;
  for (std::size_t c = 0; c < new_slots.size(); ++c) {
    const std::size_t count = rows_[row_of_slot_[new_slots[c]]].count;
    for (std::size_t k = 0; k < count; ++k) {
      const std::uint32_t at = grouped.members[member++];
      join(*placed[at].second, placed[at].first.place, grouped.identifiers[at], new_slots[c],
           k == 0);
    }
  }
  return true;
}

std::vector<std::uint32_t> FolderConversations::rearrange(
    const std::vector<std::size_t>& leaving, const std::vector<std::size_t>& before_row,
    std::vector<MailThread> arriving) {
  const auto is_leaving = [&](std::size_t row) { return leaves(leaving, row); };
  const auto left_before = [&](std::size_t row) {
    return static_cast<std::size_t>(std::ranges::lower_bound(leaving, row) - leaving.begin());
  };
  // A staying row moves by the conversations arriving before it less those leaving before it.
  // That shift is the same from one change to the next, so the rows between two changes move
  // together, or, where as many came as left, not at all.
  std::vector<std::pair<std::size_t, std::ptrdiff_t>> changes;  // from this row on, shift by
  for (const std::size_t row : before_row) changes.emplace_back(row, 1);
  for (const std::size_t row : leaving) changes.emplace_back(row + 1, -1);
  std::ranges::sort(changes);
  struct Stretch {
    std::size_t first, last;
    std::ptrdiff_t shift;
  };
  std::vector<Stretch> stretches;
  std::ptrdiff_t shift = 0;
  for (std::size_t i = 0; i < changes.size(); ++i) {
    shift += changes[i].second;
    const std::size_t end = i + 1 < changes.size() ? changes[i + 1].first : threads_.size();
    if (shift != 0 && changes[i].first < end) stretches.push_back({changes[i].first, end, shift});
  }
  const std::size_t old_size = threads_.size();
  const std::size_t new_size = old_size - leaving.size() + arriving.size();
  if (new_size > old_size) {
    threads_.resize(new_size);
    rows_.resize(new_size);
    slot_of_row_.resize(new_size);
  }
  // A stretch moves whole, but for its last row when that one leaves: a leaving row ends the
  // stretch it is in, since the shift changes right after it.
  const auto move_stretch = [&](const Stretch& stretch) {
    const std::size_t end = stretch.last - (is_leaving(stretch.last - 1) ? 1 : 0);
    if (end <= stretch.first) return;
    const auto shift_rows = [&](auto& beside) {
      const auto from = beside.begin() + static_cast<std::ptrdiff_t>(stretch.first);
      const auto until = beside.begin() + static_cast<std::ptrdiff_t>(end);
      if (stretch.shift < 0)
        std::move(from, until, from + stretch.shift);
      else
        std::move_backward(from, until, until + stretch.shift);
    };
    shift_rows(threads_);
    shift_rows(rows_);
    shift_rows(slot_of_row_);
    const auto to =
        static_cast<std::size_t>(static_cast<std::ptrdiff_t>(stretch.first) + stretch.shift);
    for (std::size_t row = to; row < to + (end - stretch.first); ++row)
      row_of_slot_[slot_of_row_[row]] = static_cast<std::uint32_t>(row);
  };
  // Final places keep the staying rows' order, so a row moving up only ever lands where a row
  // already moved up (or a leaving one) was, and one moving down likewise: up from the front, down
  // from the back.
  for (const Stretch& stretch : stretches) {
    if (stretch.shift < 0) move_stretch(stretch);
  }
  for (auto it = stretches.rbegin(); it != stretches.rend(); ++it) {
    if (it->shift > 0) move_stretch(*it);
  }
  std::vector<std::uint32_t> slots(arriving.size());
  for (std::size_t g = 0; g < arriving.size(); ++g) {
    if (free_slots_.empty()) {
      slots[g] = static_cast<std::uint32_t>(row_of_slot_.size());
      row_of_slot_.push_back(kNone);
    } else {
      slots[g] = free_slots_.back();
      free_slots_.pop_back();
    }
    const std::size_t row = before_row[g] - left_before(before_row[g]) + g;
    rows_[row] = row_of_thread(arriving[g]);
    threads_[row] = std::move(arriving[g]);
    slot_of_row_[row] = slots[g];
    row_of_slot_[slots[g]] = static_cast<std::uint32_t>(row);
  }
  threads_.resize(new_size);
  rows_.resize(new_size);
  slot_of_row_.resize(new_size);
  return slots;
}

}  // namespace mail
