#pragma once
// The members of a message's JSON payload, each read one way with a default
// when it is absent or of another JSON type. A payload that is not an object
// has no members. Texts are moved out, so each text member is read once.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace velno {

// ASCII case-insensitive comparison of the whole text with a lower-case word.
bool is_word(std::string_view text, std::string_view word);

// A page number or a count of pages: 0 is read as 1.
std::uint32_t at_least_one(std::uint32_t n);

class Payload {
 public:
  explicit Payload(nlohmann::json& payload);

  std::optional<std::string> text(std::string_view key);
  std::string text_or(std::string_view key, std::string_view fallback);
  // A non-negative JSON integer, whole.
  std::optional<std::uint64_t> whole(std::string_view key) const;
  // Any JSON integer that fits a signed 64-bit value.
  std::optional<std::int64_t> integer(std::string_view key) const;
  // The lowest 32 bits of a non-negative integer (4294967296 reads as 0).
  std::optional<std::uint32_t> count(std::string_view key) const;
  std::uint32_t count_or(std::string_view key, std::uint32_t fallback) const;
  // A 1-based page number: default 1, and 0 read as 1.
  std::uint32_t page_number(std::string_view key) const;
  bool flag(std::string_view key) const;
  std::optional<float> measure(std::string_view key) const;

 private:
  nlohmann::json* member(std::string_view key) const;

  nlohmann::json* object_;
};

}  // namespace velno
