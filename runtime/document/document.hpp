#pragma once
// The local document: a tree of maps, lists and text objects under one root map, written through
// an open transaction and kept as a history of hashed changes. Every write applies at once and
// is collected into the open transaction; `commit` (also done by `get_heads` and `save`) closes
// it into one change. A write that would not change anything records nothing, and neither does
// a transaction whose values all end as they began (a flag set and set back), so the heads move
// exactly when content changed.
//
// Saved, the document is a snapshot of its content and heads, not its history: the file's size
// follows the content however many changes made it. Files that hold a whole history (the first
// format) still load.
//
// Readers that lay the document over something of their own (the mail overlay) keep its stamp
// and later ask which root entries were written since, instead of reading everything again.
//
// Single-threaded: the owner lends it to one caller at a time.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "document/change.hpp"
#include "document/entry_map.hpp"
#include "document/value.hpp"

namespace zelk_document {

class Document {
 public:
  // Names the content: equal stamps mean equal content. Every instance, a copy too, draws its
  // own random `instance`, so a copy that goes its own way never shows another's stamp;
  // `version` counts the writes that changed something.
  struct Stamp {
    std::uint64_t instance = 0;
    std::uint64_t version = 0;
    bool operator==(const Stamp&) const = default;
  };

  // One write as seen from the root: the key of the root entry it falls under and, when it fell
  // inside that entry, the key of the entry's own entry it changed or fell under (absent for a
  // write to the root map itself, or inside a root entry that is a list or text).
  struct Touch {
    std::uint64_t version = 0;
    std::string root_key;
    std::optional<std::string> entry_key;
  };

  // An empty document with a fresh random actor.
  Document();
  // An empty document writing as the given actor (non-empty bytes).
  static Document with_actor(std::string actor);

  // Reading. A missing key or an index past the end is absent; an unknown object, or a key of
  // the wrong sort for the object (an index into a map, a key into a list), is an error.
  std::expected<std::optional<Value>, std::string> get(const ObjId& obj, const Prop& prop) const;
  // The value under a map key without copying it: null when the object is not a map or the key
  // is missing. The pointer is valid until the next write.
  const Value* find_in_map(const ObjId& map, std::string_view key) const;
  // Likewise for a list index: null when the object is not a list or the index is past the end.
  const Value* find_in_list(const ObjId& list, std::size_t index) const;
  std::expected<std::vector<std::string>, std::string> keys(const ObjId& obj) const;  // byte order
  std::expected<std::size_t, std::string> length(const ObjId& obj) const;
  std::expected<ObjType, std::string> object_type(const ObjId& obj) const;
  std::expected<std::string, std::string> text(const ObjId& obj) const;

  // Writing into the open transaction.
  std::expected<void, std::string> put(const ObjId& obj, const Prop& prop, Scalar value);
  // Puts a new empty object, replacing whatever was under the key or at the index.
  std::expected<ObjId, std::string> put_object(const ObjId& obj, const Prop& prop, ObjType type);
  std::expected<void, std::string> insert(const ObjId& list, std::size_t index, Scalar value);
  std::expected<ObjId, std::string> insert_object(const ObjId& list, std::size_t index,
                                                  ObjType type);
  // Deletes a map key (a missing key is no change) or a list entry (the index must exist).
  std::expected<void, std::string> remove(const ObjId& obj, const Prop& prop);
  // Replaces `remove` characters at character `index` of a text object by `text`.
  std::expected<void, std::string> splice_text(const ObjId& obj, std::size_t index,
                                               std::size_t remove, std::string_view text);

  // Room for `count` objects in all: adding objects up to that many then never grows the table of
  // objects in one go, which at a hundred thousand objects stalls a write for tens of
  // milliseconds. Asking for less than there is changes nothing.
  void reserve_objects(std::size_t count);

  // Closes the open transaction into one change; nothing pending gives no change.
  std::optional<ChangeHash> commit();
  std::size_t pending_ops() const { return pending_.size(); }
  // Commits, then gives the hashes of the changes nothing builds on (empty for a new document).
  Heads get_heads();
  const std::string& actor_id() const { return actor_; }
  // The changes committed since the document was made or loaded, or since the last
  // `take_changes`.
  const std::vector<Change>& history() const { return history_; }
  // Commits, then hands over the changes of `history` and forgets them.
  std::vector<Change> take_changes();
  // Applies a change made by another document of the same content (a copy kept in step with
  // the original); a change that does not fit this content is refused, and the document is then
  // no longer fit for use.
  std::expected<void, std::string> apply_change(const Change& change);

  // Journalled writes in version order: the journal is a ring, so they lie in up to two stretches.
  class Touches {
   public:
    class iterator {
     public:
      using value_type = Touch;
      using difference_type = std::ptrdiff_t;
      iterator() = default;
      const Touch& operator*() const {
        return at_ < first_.size() ? first_[at_] : second_[at_ - first_.size()];
      }
      const Touch* operator->() const { return &**this; }
      iterator& operator++() {
        ++at_;
        return *this;
      }
      iterator operator++(int) {
        iterator before = *this;
        ++at_;
        return before;
      }
      bool operator==(const iterator& other) const { return at_ == other.at_; }

     private:
      friend class Touches;
      iterator(std::span<const Touch> first, std::span<const Touch> second, std::size_t at)
          : first_(first), second_(second), at_(at) {}
      std::span<const Touch> first_;
      std::span<const Touch> second_;
      std::size_t at_ = 0;
    };

    Touches(std::span<const Touch> first, std::span<const Touch> second)
        : first_(first), second_(second) {}
    iterator begin() const { return {first_, second_, 0}; }
    iterator end() const { return {first_, second_, size()}; }
    std::size_t size() const { return first_.size() + second_.size(); }
    bool empty() const { return size() == 0; }

   private:
    std::span<const Touch> first_;
    std::span<const Touch> second_;
  };

  Stamp stamp() const { return {instance_.value(), version_}; }
  // The writes after `since`, oldest first; none when `since` is another instance's or older
  // than the journal reaches, and the reader must read everything again. Valid until the next
  // write.
  std::optional<Touches> touched_since(const Stamp& since) const;

  // Commits, then a snapshot of the content and heads as bytes with a trailing checksum.
  std::string save();
  // Rebuilds a document from saved bytes with a fresh actor; damaged bytes are refused whole.
  static std::expected<Document, std::string> load(std::string_view bytes);

  // Far above any real mailbox's document (a snapshot of 100,000 messages' flags is about
  // 14 MB, a history file of them about 40 MB); a larger file is refused rather than read into
  // memory whole.
  static constexpr std::size_t kMaxFileBytes = 256u * 1024 * 1024;

  // The file forms: written atomically (temporary file, fsync, rename), read whole.
  std::expected<void, std::string> save_to_file(const std::filesystem::path& path);
  static std::expected<Document, std::string> load_from_file(const std::filesystem::path& path);

 private:
  // A list's or text's elements, apart from the object so that the many maps do without them.
  struct Sequence {
    std::vector<Value> items;  // List
    std::u32string chars;      // Text
    std::vector<ObjId> elems;  // the inserting op of each item or character
  };

  struct Object {
    ObjType type = ObjType::Map;
    bool keyed = false;                  // the parent is a map, and `key` names the entry
    EntryMap entries;                    // Map
    std::unique_ptr<Sequence> sequence;  // List and Text, made with the object
    ObjId parent;                        // where it was created; the root names itself
    std::string key;

    Object() = default;
    Object(ObjType made_type, ObjId made_in, std::optional<std::string_view> made_key)
        : type(made_type),
          keyed(made_key.has_value()),
          sequence(made_type == ObjType::Map ? nullptr : std::make_unique<Sequence>()),
          parent(std::move(made_in)),
          key(made_key.value_or(std::string_view())) {}
    Object(const Object& other)
        : type(other.type),
          keyed(other.keyed),
          entries(other.entries),
          sequence(other.sequence ? std::make_unique<Sequence>(*other.sequence) : nullptr),
          parent(other.parent),
          key(other.key) {}
    Object& operator=(const Object& other) {
      if (this != &other) *this = Object(other);
      return *this;
    }
    Object(Object&&) noexcept = default;
    Object& operator=(Object&&) noexcept = default;
    ~Object() = default;

    // Only for a list or text object.
    Sequence& seq() { return *sequence; }
    const Sequence& seq() const { return *sequence; }
  };

  class InstanceTag {
   public:
    InstanceTag();
    InstanceTag(const InstanceTag&) : InstanceTag() {}
    InstanceTag& operator=(const InstanceTag&) {
      value_ = InstanceTag().value_;
      return *this;
    }
    std::uint64_t value() const { return value_; }

   private:
    std::uint64_t value_;
  };

  explicit Document(std::string actor);
  std::expected<const Object*, std::string> find(const ObjId& obj) const;
  // Checks and applies one op created as `id`; nothing changes when it fails.
  std::expected<void, std::string> apply(const Op& op, const ObjId& id);
  std::expected<ObjId, std::string> write(Op op);
  // The op key of a map key or of the element at a list index (for an insert: the element
  // before it, or the front).
  std::expected<OpKey, std::string> key_for(const ObjId& obj, const Prop& prop, bool insert) const;
  void add_change(const Change& change);
  // Journals a local write that changed content.
  void touched(const Op& op);
  // Whether the open transaction's writes leave every value as the transaction found it.
  bool pending_changes_nothing() const;
  // The two stored forms after the format byte: a history of changes, or a snapshot.
  static std::expected<Document, std::string> load_history(std::string_view in);
  static std::expected<Document, std::string> load_snapshot(std::string_view in);
  void write_snapshot(std::string& out) const;

  std::string actor_;
  Actor self_;  // actor_, shared by the ids of this document's own writes
  // By counter alone: counters rarely repeat across actors (each write counts past every op
  // seen), and a hash this cheap need not be kept beside each of the many objects.
  struct IdHash {
    std::size_t operator()(const ObjId& id) const noexcept {
      return static_cast<std::size_t>(id.counter * 0x9e3779b97f4a7c15ull);
    }
  };
  // Hashed: a snapshot names its objects in no order an ordered tree would insert cheaply.
  std::unordered_map<ObjId, Object, IdHash> objects_;
  std::vector<Change> history_;
  Heads heads_;
  std::vector<Op> pending_;
  // For the open transaction while it only puts and deletes scalars under map keys: the value
  // each written key held before it (absent: the key was missing).
  std::map<std::pair<ObjId, std::string>, std::optional<Value>> pending_before_;
  bool pending_only_scalars_ = true;
  std::uint64_t max_op_ = 0;
  std::uint64_t seq_ = 0;
  InstanceTag instance_;
  std::uint64_t version_ = 0;
  // The latest writes, after journal_floor_: a ring, whose oldest touch is at journal_head_ once
  // it is full, so that a write overwrites the oldest one in place and no write pays for
  // dropping many at once.
  std::vector<Touch> journal_;
  std::size_t journal_head_ = 0;
  std::uint64_t journal_floor_ = 0;
};

}  // namespace zelk_document
