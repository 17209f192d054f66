#pragma once
// The byte forms shared by the stored change and snapshot encodings. Fixed numbers are 8
// little-endian bytes; the snapshot's counts and ids are LEB128 varints; texts and actors are a
// count followed by their bytes. A reader stops at the first fault and stays failed, so a caller
// checks `ok()` once after a run of reads.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "document/value.hpp"

namespace zelk_document::wire {

class Writer {
 public:
  void u8(std::uint8_t v) { out_.push_back(static_cast<char>(v)); }
  void u64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out_.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  }
  void var(std::uint64_t v) {
    while (v >= 0x80) {
      out_.push_back(static_cast<char>((v & 0x7f) | 0x80));
      v >>= 7;
    }
    out_.push_back(static_cast<char>(v));
  }
  void bytes(std::string_view b) {
    u64(b.size());
    out_.append(b);
  }
  void var_bytes(std::string_view b) {
    var(b.size());
    out_.append(b);
  }
  void raw(const ChangeHash& h) { out_.append(reinterpret_cast<const char*>(h.data()), h.size()); }
  void raw(std::string_view b) { out_.append(b); }
  std::string& out() { return out_; }
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
};

class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}
  bool ok() const { return ok_; }
  bool at_end() const { return pos_ == in_.size(); }
  std::size_t left() const { return in_.size() - pos_; }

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
  // At most ten bytes, and the tenth may only carry the top bit.
  std::uint64_t var() {
    std::uint64_t v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      const std::uint8_t b = u8();
      if (!ok_) return 0;
      if (shift == 63 && b > 1) break;
      v |= static_cast<std::uint64_t>(b & 0x7f) << shift;
      if ((b & 0x80) == 0) return v;
    }
    ok_ = false;
    return 0;
  }
  std::string bytes() { return take(u64()); }
  std::string var_bytes() { return take(var()); }
  // The bytes in place, valid while the input is.
  std::string_view var_bytes_view() {
    const std::uint64_t n = var();
    if (!need(n)) return {};
    const std::string_view out = in_.substr(pos_, n);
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
  std::uint64_t count(std::size_t min_item_bytes) { return bounded(u64(), min_item_bytes); }
  std::uint64_t var_count(std::size_t min_item_bytes) { return bounded(var(), min_item_bytes); }
  void fail() { ok_ = false; }

 private:
  bool need(std::uint64_t n) {
    if (!ok_ || n > in_.size() - pos_) {
      ok_ = false;
      return false;
    }
    return true;
  }
  std::string take(std::uint64_t n) {
    if (!need(n)) return {};
    std::string out(in_.substr(pos_, n));
    pos_ += n;
    return out;
  }
  std::uint64_t bounded(std::uint64_t n, std::size_t min_item_bytes) {
    if (ok_ && n > (in_.size() - pos_) / min_item_bytes) ok_ = false;
    return ok_ ? n : 0;
  }

  std::string_view in_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace zelk_document::wire
