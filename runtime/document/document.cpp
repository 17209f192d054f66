/*
 * Holds a document as a table of objects (maps, lists and text) keyed by the id of the op that
 * created them, with the root map present from construction. A local edit goes through key_for,
 * which turns a key or index into an op key, and then write, which applies the op, gives it the
 * next counter under this document's actor and queues it. commit groups the queue into a Change on
 * top of the current heads, while received changes and saved histories are replayed through apply
 * with ids derived from each change's start_op. Every applied local op is also logged in a
 * fixed-size journal of touched root keys, which touched_since reads back for a stamp. A saved
 * file is the magic, a format byte, a body and a SHA-256 digest of everything before it.
 */
#include "document/document.hpp"

#include <algorithm>
#include <cstring>
#include <set>

#include "base/atomic_file.hpp"
#include "base/codec.hpp"
#include "base/utf8.hpp"

namespace zelk_document {
namespace {

// Every file starts with these four bytes; load refuses anything else.
constexpr std::string_view kMagic = "ZDOC";
// The first format keeps every change; the second a snapshot of the content (snapshot.cpp).
constexpr std::uint8_t kHistoryFormat = 1;
constexpr std::uint8_t kSnapshotFormat = 2;
// The size of the SHA-256 digest that ends every file.
constexpr std::size_t kDigestBytes = 32;

// Reads eight bytes as a little-endian number and consumes them, so the bytes 01 02 00 00 00 00 00
// 00 give 513. With fewer than eight bytes left it returns nullopt and leaves the input untouched.
std::optional<std::uint64_t> take_u64(std::string_view& in) {
  if (in.size() < 8) return std::nullopt;
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    v |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(in[i])) << (8 * i);
  }
  in.remove_prefix(8);
  return v;
}

std::string digest_of(std::string_view bytes) {
  const auto d = base::sha256(bytes);
  return std::string(reinterpret_cast<const char*>(d.data()), d.size());
}

std::unexpected<std::string> error(std::string text) {
  return std::unexpected(std::move(text));
}

// The journal keeps this many writes, enough for any one frame's actions; a reader further
// behind reads everything again.
constexpr std::size_t kJournalWrites = 8'192;

}  // namespace

// Fills the tag with random bytes, so a stamp taken from another Document object does not match
// this one.
Document::InstanceTag::InstanceTag() {
  const std::string bytes = base::random_bytes(sizeof(value_));
  std::memcpy(&value_, bytes.data(), sizeof(value_));
}

// A stamp is answered only if it comes from this instance and lies between the oldest version
// still in the journal and the current one. Otherwise nullopt tells the reader to read everything
// again.
std::optional<Document::Touches> Document::touched_since(const Stamp& since) const {
  if (since.instance != instance_.value() || since.version < journal_floor_ ||
      since.version > version_) {
    return std::nullopt;
  }
  // Versions count up by one per touch, so the touches after `since` are the newest
  // `version_ - since.version` of the ring.
  const auto count = static_cast<std::size_t>(version_ - since.version);
  // Before the ring fills, journal_head_ stays 0, so newer is empty and every touch sits in older,
  // in order. Once it is full, the slots before journal_head_ hold the newest touches and the rest
  // hold older ones. With the head at 3 and a count of 5, the result is the last 2 of older
  // followed by the 3 of newer.
  const std::span<const Touch> older(journal_.begin() + static_cast<std::ptrdiff_t>(journal_head_),
                                     journal_.end());
  const std::span<const Touch> newer(journal_.data(), journal_head_);
  if (count <= newer.size()) return Touches(newer.last(count), {});
  return Touches(older.last(count - newer.size()), newer);
}

// Records which root key and which entry below it an op touched. For an op on C, where C sits
// under key "b" in B and B sits under root key "a", the walk stops at B and records ("a", "b").
// For an op on B itself it records ("a", the op's own map key), and for an op on the root it
// records the op's key with no entry.
void Document::touched(const Op& op) {
  ++version_;
  const auto* key = std::get_if<std::string>(&op.key);
  std::string_view root_key;
  std::optional<std::string_view> entry_key;
  if (op.obj.is_root()) {
    if (key) root_key = *key;
  } else {
    // Walk up to the root entry, remembering the step below it.
    const Object* below = nullptr;
    const Object* at = &objects_.at(op.obj);
    while (!at->parent.is_root()) {
      below = at;
      at = &objects_.at(at->parent);
    }
    if (at->keyed) root_key = at->key;
    if (below != nullptr) {
      // An object held in a list carries no key, so no entry is recorded for it.
      if (below->keyed) entry_key = below->key;
    } else if (key) {
      entry_key = *key;
    }
  }
  // Until the ring is full, touches are appended in version order and journal_head_ stays at 0.
  if (journal_.size() < kJournalWrites) {
    journal_.push_back(Touch{version_, std::string(root_key),
                             entry_key ? std::optional<std::string>(*entry_key) : std::nullopt});
    return;
  }
  // The oldest touch is overwritten in place: its strings keep their room for the new keys.
  Touch& oldest = journal_[journal_head_];
  // The version of the dropped touch becomes the floor: a stamp at or above it still finds every
  // later touch in the ring.
  journal_floor_ = oldest.version;
  oldest.version = version_;
  oldest.root_key.assign(root_key);
  if (entry_key) {
    if (oldest.entry_key) {
      oldest.entry_key->assign(*entry_key);
    } else {
      oldest.entry_key.emplace(*entry_key);
    }
  } else {
    oldest.entry_key.reset();
  }
  // The head moves on to the next-oldest slot, wrapping around at kJournalWrites.
  journal_head_ = (journal_head_ + 1) % kJournalWrites;
}

// A fresh document gets a random 16-byte actor, so its op ids do not collide with another
// document's.
Document::Document() : Document(base::random_bytes(16)) {}

Document::Document(std::string actor) : actor_(std::move(actor)), self_(actor_) {
  objects_.emplace(ROOT, Object{});
}

Document Document::with_actor(std::string actor) {
  return Document(std::move(actor));
}

std::expected<const Document::Object*, std::string> Document::find(const ObjId& obj) const {
  const auto it = objects_.find(obj);
  if (it == objects_.end()) return error("unknown object");
  return &it->second;
}

// A missing map key, or a list index at or past the end, answers an empty optional rather than an
// error. Only an unknown object, the wrong kind of prop or a text object is an error.
std::expected<std::optional<Value>, std::string> Document::get(const ObjId& obj,
                                                               const Prop& prop) const {
  auto found = find(obj);
  if (!found) return std::unexpected(found.error());
  const Object& o = **found;
  if (o.type == ObjType::Map) {
    const auto* key = std::get_if<std::string>(&prop);
    if (!key) return error("a map is read by key");
    const Value* found_value = o.entries.find(*key);
    if (found_value == nullptr) return std::optional<Value>{};
    return std::optional<Value>{*found_value};
  }
  if (o.type == ObjType::List) {
    const auto* index = std::get_if<std::size_t>(&prop);
    if (!index) return error("a list is read by index");
    if (*index >= o.seq().items.size()) return std::optional<Value>{};
    return std::optional<Value>{o.seq().items[*index]};
  }
  return error("a text object has no entries");
}

// Answers nullptr for an unknown object, an object that is not a map, or an absent key, so callers
// need no error path.
const Value* Document::find_in_map(const ObjId& map, std::string_view key) const {
  const auto obj = objects_.find(map);
  if (obj == objects_.end() || obj->second.type != ObjType::Map) return nullptr;
  return obj->second.entries.find(key);
}

const Value* Document::find_in_list(const ObjId& list, std::size_t index) const {
  const auto obj = objects_.find(list);
  if (obj == objects_.end() || obj->second.type != ObjType::List) return nullptr;
  const std::vector<Value>& items = obj->second.seq().items;
  return index < items.size() ? &items[index] : nullptr;
}

std::expected<std::vector<std::string>, std::string> Document::keys(const ObjId& obj) const {
  auto found = find(obj);
  if (!found) return std::unexpected(found.error());
  std::vector<std::string> out;
  // A list or text object answers an empty list of keys rather than an error.
  if ((*found)->type != ObjType::Map) return out;
  out.reserve((*found)->entries.size());
  (*found)->entries.for_each([&](const std::string& key, const Value&) { out.push_back(key); });
  return out;
}

std::expected<std::size_t, std::string> Document::length(const ObjId& obj) const {
  auto found = find(obj);
  if (!found) return std::unexpected(found.error());
  switch ((*found)->type) {
    case ObjType::Map:
      return (*found)->entries.size();
    case ObjType::List:
      return (*found)->seq().items.size();
    case ObjType::Text:
      // Text length counts decoded code points, not bytes, so "café" has length 4.
      return (*found)->seq().chars.size();
  }
  return 0;
}

std::expected<ObjType, std::string> Document::object_type(const ObjId& obj) const {
  auto found = find(obj);
  if (!found) return std::unexpected(found.error());
  return (*found)->type;
}

std::expected<std::string, std::string> Document::text(const ObjId& obj) const {
  auto found = find(obj);
  if (!found) return std::unexpected(found.error());
  if ((*found)->type != ObjType::Text) return error("not a text object");
  return base::utf8::encode((*found)->seq().chars);
}

// Applies one op under the id it is given; that id names the new object for PutObject and
// InsertObject and the new element for inserts. Every error is returned before the target object
// is changed, so a refused op leaves the document as it was.
std::expected<void, std::string> Document::apply(const Op& op, const ObjId& id) {
  const auto it = objects_.find(op.obj);
  if (it == objects_.end()) return error("unknown object");
  Object& o = it->second;
  const bool creates = op.kind == Op::Kind::PutObject || op.kind == Op::Kind::InsertObject;
  const bool inserts = op.kind == Op::Kind::Insert || op.kind == Op::Kind::InsertObject;
  if (creates && objects_.contains(id)) return error("object id used twice");
  const auto new_value = [&]() -> Value {
    if (creates) return ObjectRef{op.type, id};
    return op.value;
  };

  if (o.type == ObjType::Map) {
    const auto* key = std::get_if<std::string>(&op.key);
    if (!key || inserts) return error("a map is written by key");
    if (op.kind == Op::Kind::Delete) {
      o.entries.erase(*key);
    } else {
      o.entries.assign(*key, new_value());
    }
  } else {
    const auto* elem = std::get_if<ObjId>(&op.key);
    if (!elem) return error("a sequence is written by element");
    Sequence& seq = o.seq();
    // Recent elements are the likeliest targets: search from the end.
    std::size_t pos = 0;
    // An insert after the root goes to the front and needs no search.
    if (!(inserts && elem->is_root())) {
      auto found = std::find(seq.elems.rbegin(), seq.elems.rend(), *elem);
      if (found == seq.elems.rend()) return error("unknown element");
      // This is the found element's index, plus one for an insert, which goes after it. In elems
      // [a, b, c], an insert after b finds b at index 1 and lands at 2, between b and c.
      pos = static_cast<std::size_t>(seq.elems.rend() - found - 1) + (inserts ? 1 : 0);
    }
    const auto at = static_cast<std::ptrdiff_t>(pos);
    if (o.type == ObjType::List) {
      switch (op.kind) {
        case Op::Kind::Put:
        case Op::Kind::PutObject:
          // A put replaces the item of the named element in place, and the element keeps its id.
          seq.items[pos] = new_value();
          break;
        case Op::Kind::Insert:
        case Op::Kind::InsertObject:
          seq.items.insert(seq.items.begin() + at, new_value());
          seq.elems.insert(seq.elems.begin() + at, id);
          break;
        case Op::Kind::Delete:
          seq.items.erase(seq.items.begin() + at);
          seq.elems.erase(seq.elems.begin() + at);
          break;
      }
    } else if (op.kind == Op::Kind::Insert) {
      const auto* text = std::get_if<std::string>(&op.value);
      // Each text insert carries exactly one code point as UTF-8, so chars and elems stay one to
      // one.
      if (!text || !base::utf8::is_valid(*text) || base::utf8::count(*text) != 1) {
        return error("a text object takes one character per insert");
      }
      seq.chars.insert(seq.chars.begin() + at, base::utf8::decode(*text).front());
      seq.elems.insert(seq.elems.begin() + at, id);
    } else if (op.kind == Op::Kind::Delete) {
      seq.chars.erase(seq.chars.begin() + at);
      seq.elems.erase(seq.elems.begin() + at);
    } else {
      return error("a text object takes only characters");
    }
  }
  // The child is registered only after its parent holds it, with its parent id and, under a map,
  // its key; touched later walks both.
  if (creates) {
    std::optional<std::string_view> key;
    if (o.type == ObjType::Map) key = std::get<std::string>(op.key);
    objects_.emplace(id, Object(op.type, op.obj, key));
  }
  return {};
}

// Turns a map key or a sequence index into the key an op names. An insert at index i names the
// element before it, or the root for index 0, and i may equal the length to append. Inserting at 3
// into a three-element list therefore names elems[2]; other ops name the element at i itself.
std::expected<OpKey, std::string> Document::key_for(const ObjId& obj, const Prop& prop,
                                                    bool insert) const {
  auto found = find(obj);
  if (!found) return std::unexpected(found.error());
  const Object& o = **found;
  if (o.type == ObjType::Map) {
    const auto* key = std::get_if<std::string>(&prop);
    if (!key || insert) return error("a map is written by key");
    return OpKey(*key);
  }
  const auto* index = std::get_if<std::size_t>(&prop);
  if (!index) return error("a sequence is written by index");
  if (insert) {
    if (*index > o.seq().elems.size()) return error("index out of range");
    return OpKey(*index == 0 ? ROOT : o.seq().elems[*index - 1]);
  }
  if (*index >= o.seq().elems.size()) return error("index out of range");
  return OpKey(o.seq().elems[*index]);
}

std::expected<ObjId, std::string> Document::write(Op op) {
  // The next counter under this document's own actor. max_op_ rises only once apply has succeeded,
  // so a refused op uses up no id.
  const ObjId id{max_op_ + 1, self_};
  // While a pending batch holds only Put and Delete ops on map keys, the value each key held
  // before its first write is remembered, so commit can spot a batch that ends where it began. Any
  // other op ends that tracking for the rest of the batch.
  if (pending_only_scalars_) {
    const auto* key = std::get_if<std::string>(&op.key);
    const auto target = objects_.find(op.obj);
    if ((op.kind == Op::Kind::Put || op.kind == Op::Kind::Delete) && key &&
        target != objects_.end() && target->second.type == ObjType::Map) {
      auto slot = std::pair{op.obj, *key};
      if (!pending_before_.contains(slot)) {
        const Value* before = find_in_map(op.obj, *key);
        pending_before_.emplace(std::move(slot),
                                before ? std::optional<Value>(*before) : std::nullopt);
      }
    } else {
      pending_only_scalars_ = false;
      pending_before_.clear();
    }
  }
  if (auto applied = apply(op, id); !applied) return std::unexpected(applied.error());
  ++max_op_;
  touched(op);
  pending_.push_back(std::move(op));
  return id;
}

namespace {

Op make_op(Op::Kind kind, const ObjId& obj, OpKey key) {
  Op op;
  op.kind = kind;
  op.obj = obj;
  op.key = std::move(key);
  return op;
}

}  // namespace

// Writing the value already held is skipped, so it produces no op and no change.
std::expected<void, std::string> Document::put(const ObjId& obj, const Prop& prop, Scalar value) {
  auto current = get(obj, prop);
  if (current && *current) {
    const auto* scalar = std::get_if<Scalar>(&**current);
    if (scalar && *scalar == value) return {};
  }
  auto key = key_for(obj, prop, false);
  if (!key) return std::unexpected(key.error());
  Op op = make_op(Op::Kind::Put, obj, std::move(*key));
  op.value = std::move(value);
  auto written = write(std::move(op));
  if (!written) return std::unexpected(written.error());
  return {};
}

// Always writes a new object, even where one of the same type is already held, and the returned id
// names it.
std::expected<ObjId, std::string> Document::put_object(const ObjId& obj, const Prop& prop,
                                                       ObjType type) {
  auto key = key_for(obj, prop, false);
  if (!key) return std::unexpected(key.error());
  Op op = make_op(Op::Kind::PutObject, obj, std::move(*key));
  op.type = type;
  return write(std::move(op));
}

std::expected<void, std::string> Document::insert(const ObjId& list, std::size_t index,
                                                  Scalar value) {
  auto type = object_type(list);
  if (!type) return std::unexpected(type.error());
  if (*type != ObjType::List) return error("only a list takes inserts");
  auto key = key_for(list, index, true);
  if (!key) return std::unexpected(key.error());
  Op op = make_op(Op::Kind::Insert, list, std::move(*key));
  op.value = std::move(value);
  auto written = write(std::move(op));
  if (!written) return std::unexpected(written.error());
  return {};
}

std::expected<ObjId, std::string> Document::insert_object(const ObjId& list, std::size_t index,
                                                          ObjType type) {
  auto obj_type = object_type(list);
  if (!obj_type) return std::unexpected(obj_type.error());
  if (*obj_type != ObjType::List) return error("only a list takes inserts");
  auto key = key_for(list, index, true);
  if (!key) return std::unexpected(key.error());
  Op op = make_op(Op::Kind::InsertObject, list, std::move(*key));
  op.type = type;
  return write(std::move(op));
}

// Removing an absent map key succeeds without writing an op, but an index past the end of a list
// is an error.
std::expected<void, std::string> Document::remove(const ObjId& obj, const Prop& prop) {
  auto current = get(obj, prop);
  if (!current) return std::unexpected(current.error());
  if (!*current) {
    if (std::holds_alternative<std::size_t>(prop)) return error("list index out of range");
    return {};
  }
  auto key = key_for(obj, prop, false);
  if (!key) return std::unexpected(key.error());
  auto written = write(make_op(Op::Kind::Delete, obj, std::move(*key)));
  if (!written) return std::unexpected(written.error());
  return {};
}

std::expected<void, std::string> Document::splice_text(const ObjId& obj, std::size_t index,
                                                       std::size_t remove, std::string_view text) {
  auto found = find(obj);
  if (!found) return std::unexpected(found.error());
  const Object& o = **found;
  if (o.type != ObjType::Text) return error("only a text object takes splices");
  if (!base::utf8::is_valid(text)) return error("text is not valid UTF-8");
  const Sequence& seq = o.seq();
  if (index > seq.chars.size() || remove > seq.chars.size() - index) {
    return error("text range out of range");
  }
  // Checked whole first, so a splice is never applied in part.
  for (std::size_t k = 0; k < remove; ++k) {
    // Each delete shifts the next character into index, so the same position is named every time,
    // read anew from seq after the previous delete.
    auto written = write(make_op(Op::Kind::Delete, obj, OpKey(seq.elems[index])));
    if (!written) return std::unexpected(written.error());
  }
  // New characters are chained: each goes after the one written before it, named by the id write
  // returned, so the text keeps its order.
  ObjId after = index == 0 ? ROOT : seq.elems[index - 1];
  for (char32_t c : base::utf8::decode(text)) {
    Op op = make_op(Op::Kind::Insert, obj, OpKey(after));
    std::string one;
    base::utf8::append(one, c);
    op.value = text_scalar(std::move(one));
    auto written = write(std::move(op));
    if (!written) return std::unexpected(written.error());
    after = *written;
  }
  return {};
}

// The change becomes a head and replaces every head it depends on, and the heads are kept sorted
// so equal histories list them alike. max_op_ is raised to the change's last counter, to 12 for
// start_op 10 with three ops, so later local ids come after every id already seen.
void Document::add_change(const Change& change) {
  std::erase_if(heads_, [&](const ChangeHash& h) {
    return std::find(change.deps.begin(), change.deps.end(), h) != change.deps.end();
  });
  heads_.push_back(change.hash);
  std::sort(heads_.begin(), heads_.end());
  if (!change.ops.empty()) max_op_ = std::max(max_op_, change.start_op + change.ops.size() - 1);
}

// True when every map slot written in the batch holds what it held before: absent before and
// absent now, or equal values. Setting a key from 1 to 2 and back to 1 counts as no change.
bool Document::pending_changes_nothing() const {
  for (const auto& [slot, before] : pending_before_) {
    const Value* now = find_in_map(slot.first, slot.second);
    if (now == nullptr ? before.has_value() : !before || !(*now == *before)) return false;
  }
  return true;
}

void Document::reserve_objects(std::size_t count) {
  // The table is asked only to grow: a reserve below its size may rebuild it smaller.
  const auto room = static_cast<double>(objects_.bucket_count()) * objects_.max_load_factor();
  if (static_cast<double>(count) > room) objects_.reserve(count);
}

std::optional<ChangeHash> Document::commit() {
  if (pending_.empty()) return std::nullopt;
  // The tracking is reset here whatever the outcome, so the next batch starts afresh.
  const bool nothing = pending_only_scalars_ && pending_changes_nothing();
  pending_before_.clear();
  pending_only_scalars_ = true;
  if (nothing) {
    // Only scalars were written, so no op id is named anywhere: they are given back.
    max_op_ -= pending_.size();
    pending_.clear();
    return std::nullopt;
  }
  Change change;
  change.actor = actor_;
  change.seq = ++seq_;
  // The queued ops took the last pending_.size() counters, so with max_op_ at 12 and three ops
  // start_op is 10.
  change.start_op = max_op_ + 1 - pending_.size();
  // The change builds on every current head, so add_change leaves it as the only head.
  change.deps = heads_;
  change.ops = std::move(pending_);
  pending_.clear();
  change.hash = hash_change(change);
  const ChangeHash hash = change.hash;
  add_change(change);
  // Local changes stay in history_ until take_changes hands them out.
  history_.push_back(std::move(change));
  return hash;
}

std::vector<Change> Document::take_changes() {
  commit();
  // The history is handed over and emptied, so each change is taken only once.
  return std::exchange(history_, {});
}

std::expected<void, std::string> Document::apply_change(const Change& change) {
  // Pending local writes are committed first, so they form their own change before the received
  // ops are applied under the received actor.
  commit();
  if (change.actor.empty() || change.start_op == 0) return error("bad change header");
  const Actor actor(change.actor);
  // Op k of the change gets counter start_op + k under the change's actor, the same id its author
  // gave it.
  for (std::size_t k = 0; k < change.ops.size(); ++k) {
    const ObjId id{change.start_op + k, actor};
    if (auto applied = apply(change.ops[k], id); !applied) return applied;
  }
  add_change(change);
  return {};
}

Heads Document::get_heads() {
  commit();
  return heads_;
}

// The digest appended last also covers the magic and the format byte, so load can check the whole
// file before parsing it.
std::string Document::save() {
  commit();
  std::string out(kMagic);
  out.push_back(static_cast<char>(kSnapshotFormat));
  write_snapshot(out);
  out += digest_of(out);
  return out;
}

std::expected<Document, std::string> Document::load(std::string_view bytes) {
  // The smallest file is the 4-byte magic, the format byte and the 32-byte digest, 37 bytes in
  // all.
  if (bytes.size() < kMagic.size() + 1 + kDigestBytes || !bytes.starts_with(kMagic)) {
    return error("not a document file");
  }
  const std::string_view body = bytes.substr(0, bytes.size() - kDigestBytes);
  // Any changed byte, the magic and format included, fails here before the body is parsed.
  if (digest_of(body) != bytes.substr(body.size())) return error("document file is damaged");
  std::string_view in = body.substr(kMagic.size());
  const auto format = static_cast<std::uint8_t>(in.front());
  in.remove_prefix(1);
  if (format == kHistoryFormat) return load_history(in);
  if (format == kSnapshotFormat) return load_snapshot(in);
  return error("unsupported document format");
}

// Replays a file in the first format: a count, then each change as a size followed by its
// canonical bytes. A change may depend only on changes earlier in the file and may not repeat one,
// so replaying in file order applies every op after its causes.
std::expected<Document, std::string> Document::load_history(std::string_view in) {
  const auto count = take_u64(in);
  if (!count) return error("document file is damaged");

  Document doc;
  std::set<ChangeHash> known;
  for (std::uint64_t i = 0; i < *count; ++i) {
    const auto size = take_u64(in);
    // The size is checked against what is left before slicing, so a damaged size cannot read past
    // the body.
    if (!size || *size > in.size()) return error("document file is damaged");
    auto change = decode_change(in.substr(0, *size));
    in.remove_prefix(*size);
    if (!change) return error("document file is damaged: " + change.error());
    if (change->actor.empty() || change->start_op == 0 || known.contains(change->hash)) {
      return error("document file is damaged: bad change header");
    }
    for (const ChangeHash& dep : change->deps) {
      if (!known.contains(dep)) return error("document file is damaged: change out of order");
    }
    const Actor actor(change->actor);
    for (std::size_t k = 0; k < change->ops.size(); ++k) {
      const ObjId id{change->start_op + k, actor};
      if (auto applied = doc.apply(change->ops[k], id); !applied) {
        return error("document file is damaged: " + applied.error());
      }
    }
    known.insert(change->hash);
    doc.add_change(*change);
  }
  if (!in.empty()) return error("document file is damaged: trailing bytes");
  return doc;
}

std::expected<void, std::string> Document::save_to_file(const std::filesystem::path& path) {
  // Drafts (recipients, subject, body) live in it: readable by its owner only.
  return base::write_file_atomically(path, save(), base::FileMode::owner_only);
}

// The read is capped at kMaxFileBytes, and any load error is prefixed with the path.
std::expected<Document, std::string> Document::load_from_file(const std::filesystem::path& path) {
  auto bytes = base::read_file(path, kMaxFileBytes);
  if (!bytes) return std::unexpected(bytes.error());
  auto doc = load(*bytes);
  if (!doc) return std::unexpected(path.string() + ": " + doc.error());
  return doc;
}

}  // namespace zelk_document
