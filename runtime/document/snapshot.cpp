// The snapshot form of a saved document: its heads, the highest op counter, a table of the
// actors its ids name, then every object reachable from the root, breadth first. An object
// named by a value is written where its turn in that order comes, so the reader rebuilds the
// tree from one queue and no depth of nesting can exhaust its stack. Element ids are kept, so
// later changes keep naming the same elements.
#include <algorithm>
#include <bit>
#include <deque>
#include <map>

#include "document/document.hpp"
#include "document/wire.hpp"

namespace zelk_document {
namespace {

enum class Tag : std::uint8_t { Text, Bool, Int, Float, Object };

// A value's smallest form: a tag and a one-byte payload. An id: two varints.
constexpr std::size_t kMinValueBytes = 2;
constexpr std::size_t kMinIdBytes = 2;

std::unexpected<std::string> damaged(std::string_view what) {
  return std::unexpected("document file is damaged: " + std::string(what));
}

bool is_scalar_value(std::uint64_t c) {
  return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

class ActorTable {
 public:
  // 0 names no actor (the root); actors count from 1.
  std::uint64_t index(const Actor& actor) {
    if (actor.empty()) return 0;
    // Runs of ids mostly share one actor.
    if (!order_.empty() && order_[last_] == actor) return last_ + 1;
    auto it = index_.find(actor.view());
    if (it == index_.end()) {
      it = index_.emplace(std::string(actor.view()), order_.size()).first;
      order_.push_back(actor);
    }
    last_ = it->second;
    return last_ + 1;
  }
  const std::vector<Actor>& order() const { return order_; }

 private:
  std::map<std::string, std::size_t, std::less<>> index_;
  std::vector<Actor> order_;
  std::size_t last_ = 0;
};

}  // namespace

void Document::write_snapshot(std::string& out) const {
  ActorTable actors;
  wire::Writer body;
  const auto id = [&](const ObjId& obj) {
    body.var(obj.counter);
    body.var(actors.index(obj.actor));
  };
  std::deque<const ObjId*> queue{&ROOT};
  const auto value = [&](const Value& v) {
    if (const auto* ref = std::get_if<ObjectRef>(&v)) {
      body.u8(static_cast<std::uint8_t>(Tag::Object));
      body.u8(static_cast<std::uint8_t>(ref->type));
      id(ref->id);
      queue.push_back(&ref->id);
      return;
    }
    const Scalar& s = std::get<Scalar>(v);
    body.u8(static_cast<std::uint8_t>(s.index()));
    switch (s.index()) {
      case 0:
        body.var_bytes(std::get<0>(s));
        break;
      case 1:
        body.u8(std::get<1>(s) ? 1 : 0);
        break;
      case 2:
        body.u64(static_cast<std::uint64_t>(std::get<2>(s)));
        break;
      default:
        body.u64(std::bit_cast<std::uint64_t>(std::get<3>(s)));
        break;
    }
  };
  while (!queue.empty()) {
    const Object& o = objects_.at(*queue.front());
    queue.pop_front();
    switch (o.type) {
      case ObjType::Map:
        body.var(o.entries.size());
        o.entries.for_each([&](const std::string& key, const Value& v) {
          body.var_bytes(key);
          value(v);
        });
        break;
      case ObjType::List: {
        const Sequence& seq = o.seq();
        body.var(seq.items.size());
        for (std::size_t i = 0; i < seq.items.size(); ++i) {
          id(seq.elems[i]);
          value(seq.items[i]);
        }
        break;
      }
      case ObjType::Text: {
        const Sequence& seq = o.seq();
        body.var(seq.chars.size());
        for (std::size_t i = 0; i < seq.chars.size(); ++i) {
          id(seq.elems[i]);
          body.var(seq.chars[i]);
        }
        break;
      }
    }
  }

  wire::Writer head;
  head.var(max_op_);
  head.var(heads_.size());
  for (const ChangeHash& h : heads_) head.raw(h);
  head.var(actors.order().size());
  for (const Actor& actor : actors.order()) head.var_bytes(actor.view());
  out += head.take();
  out += body.take();
}

std::expected<Document, std::string> Document::load_snapshot(std::string_view in) {
  wire::Reader r(in);
  Document doc;
  std::uint64_t max_op = r.var();
  const std::uint64_t head_count = r.var_count(sizeof(ChangeHash));
  for (std::uint64_t i = 0; i < head_count; ++i) doc.heads_.push_back(r.hash());
  std::sort(doc.heads_.begin(), doc.heads_.end());
  if (std::adjacent_find(doc.heads_.begin(), doc.heads_.end()) != doc.heads_.end())
    return damaged("repeated head");
  std::vector<Actor> actors(r.var_count(1));
  for (Actor& actor : actors) {
    actor = Actor(r.var_bytes_view());
    if (r.ok() && actor.empty()) return damaged("empty actor");
  }
  if (!r.ok()) return damaged("truncated header");

  // Object and element ids always name an actor; only the root has none.
  const auto read_id = [&]() -> ObjId {
    ObjId out;
    out.counter = r.var();
    const std::uint64_t actor = r.var();
    if (out.counter == 0 || actor == 0 || actor > actors.size()) {
      r.fail();
      return out;
    }
    out.actor = actors[actor - 1];
    max_op = std::max(max_op, out.counter);
    return out;
  };
  // Objects are made where their reference is read and filled when their turn comes.
  std::deque<std::pair<const ObjId*, Object*>> queue;
  const auto read_value = [&](const ObjId& parent, std::string_view key, bool keyed) -> Value {
    const std::uint8_t tag = r.u8();
    switch (static_cast<Tag>(tag)) {
      case Tag::Text:
        return text_scalar(std::string(r.var_bytes_view()));
      case Tag::Bool: {
        const std::uint8_t b = r.u8();
        if (b > 1) r.fail();
        return bool_scalar(b == 1);
      }
      case Tag::Int:
        return int_scalar(static_cast<std::int64_t>(r.u64()));
      case Tag::Float:
        return float_scalar(std::bit_cast<double>(r.u64()));
      case Tag::Object: {
        const std::uint8_t type = r.u8();
        if (type > static_cast<std::uint8_t>(ObjType::Text)) r.fail();
        ObjectRef ref{static_cast<ObjType>(type), read_id()};
        if (r.ok()) {
          const auto [it, added] = doc.objects_.try_emplace(
              ref.id, ref.type, parent, keyed ? std::optional(key) : std::nullopt);
          if (!added) r.fail();
          queue.emplace_back(&it->first, &it->second);
        }
        return ref;
      }
    }
    r.fail();
    return bool_scalar(false);
  };
  const auto read_body = [&](const ObjId& self, Object& o) {
    const std::size_t min_item = o.type == ObjType::Map    ? 1 + kMinValueBytes
                                 : o.type == ObjType::List ? kMinIdBytes + kMinValueBytes
                                                           : kMinIdBytes + 1;
    const std::uint64_t count = r.var_count(min_item);
    if (o.type == ObjType::Map) {
      o.entries.reserve(count);
    } else if (o.type == ObjType::List) {
      o.seq().items.reserve(count);
      o.seq().elems.reserve(count);
    } else if (o.type == ObjType::Text) {
      o.seq().chars.reserve(count);
      o.seq().elems.reserve(count);
    }
    for (std::uint64_t i = 0; i < count && r.ok(); ++i) {
      if (o.type == ObjType::Map) {
        const std::string_view key = r.var_bytes_view();
        Value v = read_value(self, key, true);
        // Written in the map's own order: anything else is a repeat or damage.
        if (r.ok() && !o.entries.append(key, std::move(v))) r.fail();
      } else if (o.type == ObjType::List) {
        o.seq().elems.push_back(read_id());
        o.seq().items.push_back(read_value(self, {}, false));
      } else {
        o.seq().elems.push_back(read_id());
        const std::uint64_t c = r.var();
        if (!is_scalar_value(c)) r.fail();
        o.seq().chars.push_back(static_cast<char32_t>(c));
      }
    }
  };

  // A mailbox's objects take about this many bytes each; growing the table as they come costs
  // more than the load does otherwise.
  constexpr std::size_t kBytesPerObject = 64;
  doc.objects_.reserve(in.size() / kBytesPerObject);
  read_body(ROOT, doc.objects_.at(ROOT));
  while (r.ok() && !queue.empty()) {
    const auto [id, object] = queue.front();
    queue.pop_front();
    read_body(*id, *object);
  }
  if (!r.ok()) return damaged("truncated or malformed snapshot");
  if (!r.at_end()) return damaged("trailing bytes");
  doc.max_op_ = max_op;
  return doc;
}

}  // namespace zelk_document
