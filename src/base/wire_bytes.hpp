#pragma once
// The byte layout of the messages between the program and its page helpers:
// little-endian integers, floats by their bits, texts with their length in
// front. The reader marks itself bad at the first read past the end, so a
// damaged message is told by one look at good() after the last read.
#include <bit>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velno {

class WireWriter {
 public:
  WireWriter() = default;
  explicit WireWriter(std::uint8_t first) { u8(first); }
  void u8(std::uint8_t value) { bytes_.push_back(value); }
  void flag(bool value) { u8(value ? 1 : 0); }
  void u32(std::uint32_t value) {
    for (int i = 0; i < 4; ++i) u8(static_cast<std::uint8_t>(value >> (8 * i)));
  }
  void i32(std::int32_t value) { u32(static_cast<std::uint32_t>(value)); }
  void f32(float value) { u32(std::bit_cast<std::uint32_t>(value)); }
  void text(std::string_view value) {
    u32(static_cast<std::uint32_t>(value.size()));
    bytes_.insert(bytes_.end(), value.begin(), value.end());
  }
  void optional_text(const std::optional<std::string>& value) {
    flag(value.has_value());
    if (value) text(*value);
  }
  std::vector<std::uint8_t> take() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
};

class WireReader {
 public:
  explicit WireReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool good() const { return good_; }
  // Marks the reader bad: what it reads made no sense.
  void fail() { good_ = false; }
  bool at_end() const { return at_ == bytes_.size(); }
  // Everything read, nothing left over.
  bool complete() const { return good_ && at_end(); }
  // How many more bytes there are.
  std::size_t left() const { return bytes_.size() - at_; }
  std::uint8_t u8() {
    if (at_ >= bytes_.size()) {
      good_ = false;
      return 0;
    }
    return bytes_[at_++];
  }
  bool flag() { return u8() != 0; }
  std::uint32_t u32() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= std::uint32_t{u8()} << (8 * i);
    return value;
  }
  std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
  float f32() { return std::bit_cast<float>(u32()); }
  std::string text() {
    const std::uint32_t size = u32();
    if (!good_ || size > bytes_.size() - at_) {
      good_ = false;
      return {};
    }
    std::string value(reinterpret_cast<const char*>(bytes_.data() + at_), size);
    at_ += size;
    return value;
  }
  std::optional<std::string> optional_text() {
    if (!flag()) return std::nullopt;
    return text();
  }
  // A count of items each at least `item_size` bytes long: more than the
  // bytes left could hold marks the reader bad and gives 0.
  std::uint32_t count(std::size_t item_size) {
    const std::uint32_t value = u32();
    if (!good_ || (item_size > 0 && value > left() / item_size)) {
      good_ = false;
      return 0;
    }
    return value;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
  bool good_ = true;
};

}  // namespace velno
