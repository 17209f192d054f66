#include "document/change.hpp"

#include <bit>
#include <cstring>

#include "base/codec.hpp"

namespace zelk_document {
namespace {

// Every count and number is written as 8 little-endian bytes; texts and actors are a count
// followed by their bytes.
class Writer {
 public:
  void u8(std::uint8_t v) { out_.push_back(static_cast<char>(v)); }
  void u64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out_.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  }
  void bytes(std::string_view b) {
    u64(b.size());
    out_.append(b);
  }
  void raw(const ChangeHash& h) { out_.append(reinterpret_cast<const char*>(h.data()), h.size()); }
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
};

class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}
  bool ok() const { return ok_; }
  bool at_end() const { return pos_ == in_.size(); }

  std::uint8_t u8() {
    if (!need(1)) return 0;
    return static_cast<std::uint8_t>(in_[pos_++]);
  }
  std::uint64_t u64() {
    if (!need(8)) return 0;
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < 8; ++i) {
      v |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(in_[pos_ + i])) << (8 * i);
    }
    pos_ += 8;
    return v;
  }
  std::string bytes() {
    const std::uint64_t n = u64();
    if (!need(n)) return {};
    std::string out(in_.substr(pos_, n));
    pos_ += n;
    return out;
  }
  ChangeHash hash() {
    ChangeHash h{};
    if (!need(h.size())) return h;
    std::memcpy(h.data(), in_.data() + pos_, h.size());
    pos_ += h.size();
    return h;
  }
  // A count of items each at least `min_item_bytes` long: refused when the input cannot hold
  // them, so a forged count never drives a huge allocation.
  std::uint64_t count(std::size_t min_item_bytes) {
    const std::uint64_t n = u64();
    if (ok_ && n > (in_.size() - pos_) / min_item_bytes) ok_ = false;
    return ok_ ? n : 0;
  }
  void fail() { ok_ = false; }

 private:
  bool need(std::uint64_t n) {
    if (!ok_ || n > in_.size() - pos_) {
      ok_ = false;
      return false;
    }
    return true;
  }

  std::string_view in_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

void write_scalar(Writer& w, const Scalar& s) {
  w.u8(static_cast<std::uint8_t>(s.index()));
  switch (s.index()) {
    case 0:
      w.bytes(std::get<0>(s));
      break;
    case 1:
      w.u8(std::get<1>(s) ? 1 : 0);
      break;
    case 2:
      w.u64(static_cast<std::uint64_t>(std::get<2>(s)));
      break;
    default:
      w.u64(std::bit_cast<std::uint64_t>(std::get<3>(s)));
      break;
  }
}

Scalar read_scalar(Reader& r) {
  switch (r.u8()) {
    case 0:
      return text_scalar(r.bytes());
    case 1: {
      const std::uint8_t b = r.u8();
      if (b > 1) r.fail();
      return bool_scalar(b == 1);
    }
    case 2:
      return int_scalar(static_cast<std::int64_t>(r.u64()));
    case 3:
      return float_scalar(std::bit_cast<double>(r.u64()));
    default:
      r.fail();
      return bool_scalar(false);
  }
}

void write_op(Writer& w, const Op& op) {
  w.u8(static_cast<std::uint8_t>(op.kind));
  w.u64(op.obj.counter);
  w.bytes(op.obj.actor);
  if (const auto* key = std::get_if<std::string>(&op.key)) {
    w.u8(0);
    w.bytes(*key);
  } else {
    const ObjId& elem = std::get<ObjId>(op.key);
    w.u8(1);
    w.u64(elem.counter);
    w.bytes(elem.actor);
  }
  switch (op.kind) {
    case Op::Kind::Put:
    case Op::Kind::Insert:
      write_scalar(w, op.value);
      break;
    case Op::Kind::PutObject:
    case Op::Kind::InsertObject:
      w.u8(static_cast<std::uint8_t>(op.type));
      break;
    case Op::Kind::Delete:
      break;
  }
}

Op read_op(Reader& r) {
  Op op;
  const std::uint8_t kind = r.u8();
  if (kind > static_cast<std::uint8_t>(Op::Kind::Delete)) r.fail();
  op.kind = static_cast<Op::Kind>(kind);
  op.obj.counter = r.u64();
  op.obj.actor = r.bytes();
  switch (r.u8()) {
    case 0:
      op.key = r.bytes();
      break;
    case 1: {
      ObjId elem;
      elem.counter = r.u64();
      elem.actor = r.bytes();
      op.key = std::move(elem);
      break;
    }
    default:
      r.fail();
      break;
  }
  switch (op.kind) {
    case Op::Kind::Put:
    case Op::Kind::Insert:
      op.value = read_scalar(r);
      break;
    case Op::Kind::PutObject:
    case Op::Kind::InsertObject: {
      const std::uint8_t type = r.u8();
      if (type > static_cast<std::uint8_t>(ObjType::Text)) r.fail();
      op.type = static_cast<ObjType>(type);
      break;
    }
    case Op::Kind::Delete:
      break;
  }
  return op;
}

// The smallest encoded op: kind, counter, actor length, key tag, key length (a delete).
constexpr std::size_t kMinOpBytes = 1 + 8 + 8 + 1 + 8;

}  // namespace

std::string encode_change(const Change& change) {
  Writer w;
  w.bytes(change.actor);
  w.u64(change.seq);
  w.u64(change.start_op);
  w.u64(change.deps.size());
  for (const ChangeHash& dep : change.deps) w.raw(dep);
  w.u64(change.ops.size());
  for (const Op& op : change.ops) write_op(w, op);
  return w.take();
}

ChangeHash hash_change(const Change& change) {
  const auto digest = base::sha256(encode_change(change));
  ChangeHash out{};
  std::memcpy(out.data(), digest.data(), out.size());
  return out;
}

std::expected<Change, std::string> decode_change(std::string_view bytes) {
  Reader r(bytes);
  Change change;
  change.actor = r.bytes();
  change.seq = r.u64();
  change.start_op = r.u64();
  const std::uint64_t deps = r.count(sizeof(ChangeHash));
  for (std::uint64_t i = 0; i < deps && r.ok(); ++i) change.deps.push_back(r.hash());
  const std::uint64_t ops = r.count(kMinOpBytes);
  for (std::uint64_t i = 0; i < ops && r.ok(); ++i) change.ops.push_back(read_op(r));
  if (!r.ok()) return std::unexpected(std::string("truncated or malformed change"));
  if (!r.at_end()) return std::unexpected(std::string("trailing bytes after a change"));
  change.hash = hash_change(change);
  return change;
}

}  // namespace zelk_document
