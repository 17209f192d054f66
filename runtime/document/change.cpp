/*
 * Encodes changes into canonical bytes, hashes them and decodes them back. Each field is written
 * in one fixed order through the wire Writer, with a one-byte tag before each variant, so equal
 * changes give equal bytes and equal SHA-256 hashes. Decoding reads the same order through a
 * Reader whose failure the caller checks only at the end. That is why read_op and read_scalar
 * simply return placeholder values after a bad byte.
 */
#include "document/change.hpp"

#include <bit>
#include <cstring>

#include "base/codec.hpp"
#include "document/wire.hpp"

namespace zelk_document {
namespace {

using wire::Reader;
using wire::Writer;

void write_scalar(Writer& w, const Scalar& s) {
  // The tag is the variant index, 0 text, 1 bool, 2 integer and 3 double, matching the cases
  // read_scalar accepts.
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
      // The double is written as its raw 64 bits, so every value round-trips bit for bit.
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
      // Only 0 and 1 are accepted, so each bool has a single encoding and therefore a single hash.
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
  w.bytes(op.obj.actor.view());
  if (const auto* key = std::get_if<std::string>(&op.key)) {
    w.u8(0);
    w.bytes(*key);
  } else {
    const ObjId& elem = std::get<ObjId>(op.key);
    w.u8(1);
    w.u64(elem.counter);
    w.bytes(elem.actor.view());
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
  // Kinds beyond Delete, the last enumerator, are refused before the cast.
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
      // Text is the highest object type accepted; any higher byte fails the reader.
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
  // Dependencies go out as raw bytes with no length prefix, since every hash has the same size.
  for (const ChangeHash& dep : change.deps) w.raw(dep);
  w.u64(change.ops.size());
  for (const Op& op : change.ops) write_op(w, op);
  return w.take();
}

ChangeHash hash_change(const Change& change) {
  // The hash field is not part of the encoding, so hashing a change that already holds its hash
  // gives the same result.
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
  // Each count is read together with the least number of bytes one element takes,
  // sizeof(ChangeHash) for a dependency and kMinOpBytes, 26, for an op. The loops also stop at the
  // first failure, so a damaged count does not run on.
  const std::uint64_t deps = r.count(sizeof(ChangeHash));
  for (std::uint64_t i = 0; i < deps && r.ok(); ++i) change.deps.push_back(r.hash());
  const std::uint64_t ops = r.count(kMinOpBytes);
  for (std::uint64_t i = 0; i < ops && r.ok(); ++i) change.ops.push_back(read_op(r));
  if (!r.ok()) return std::unexpected(std::string("truncated or malformed change"));
  if (!r.at_end()) return std::unexpected(std::string("trailing bytes after a change"));
  // The hash is recomputed from the decoded fields, never read from the bytes, since encode_change
  // leaves it out.
  change.hash = hash_change(change);
  return change;
}

}  // namespace zelk_document
