/*
 * Reads typed members of a JSON payload that is held by reference. Each getter finds its key
 * through member(), which finds nothing when the payload is not an object, and returns nullopt or
 * a fallback for a member that is missing or of the wrong JSON type. text moves the string out of
 * the document, so a later read of the same key sees an empty string.
 */
#include "base/payload.hpp"

#include <nlohmann/json.hpp>

#include "base/ascii_case.hpp"

namespace velno {

using nlohmann::json;

bool is_word(std::string_view text, std::string_view word) { return equals_ignoring_ascii_case(text, word); }

std::uint32_t at_least_one(std::uint32_t n) { return n == 0 ? 1 : n; }

// Only the address is kept, so the json must outlive this Payload.
Payload::Payload(json& payload) : object_(payload.is_object() ? &payload : nullptr) {}

std::optional<std::string> Payload::text(std::string_view key) {
  json* m = member(key);
  if (m == nullptr || !m->is_string()) return std::nullopt;
  // Moving through get_ref leaves the member an empty JSON string, so a second text() of this key
  // returns "" rather than nullopt.
  return std::move(m->get_ref<std::string&>());
}

std::string Payload::text_or(std::string_view key, std::string_view fallback) {
  std::optional<std::string> t = text(key);
  return t ? std::move(*t) : std::string(fallback);
}

std::optional<std::uint64_t> Payload::whole(std::string_view key) const {
  const json* m = member(key);
  if (m == nullptr) return std::nullopt;
  if (m->is_number_unsigned()) return m->get<std::uint64_t>();
  // Non-negative values parsed from text are normally stored as unsigned; a signed integer is
  // taken only when it is not below zero.
  if (m->is_number_integer() && m->get<std::int64_t>() >= 0) {  // "-0"
    return static_cast<std::uint64_t>(m->get<std::int64_t>());
  }
  return std::nullopt;
}

std::optional<std::int64_t> Payload::integer(std::string_view key) const {
  const json* m = member(key);
  if (m == nullptr) return std::nullopt;
  if (m->is_number_unsigned()) {
    const auto u = m->get<std::uint64_t>();
    // From 2^63 upward the cast would come out negative, so such values are refused.
    if (u >= (std::uint64_t{1} << 63)) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (m->is_number_integer()) return m->get<std::int64_t>();
  return std::nullopt;
}

std::optional<std::uint32_t> Payload::count(std::string_view key) const {
  const std::optional<std::uint64_t> w = whole(key);
  if (!w) return std::nullopt;
  // Example: 4294967297 keeps its low 32 bits and reads as 1.
  return static_cast<std::uint32_t>(*w);
}

std::uint32_t Payload::count_or(std::string_view key, std::uint32_t fallback) const {
  return count(key).value_or(fallback);
}

// A missing member, a non-integer, a negative number and 0 all give page 1.
std::uint32_t Payload::page_number(std::string_view key) const { return at_least_one(count_or(key, 1)); }

bool Payload::flag(std::string_view key) const {
  const json* m = member(key);
  // Only a JSON true counts; the string "true" or the number 1 read as false.
  return m != nullptr && m->is_boolean() && m->get<bool>();
}

std::optional<float> Payload::measure(std::string_view key) const {
  const json* m = member(key);
  if (m == nullptr) return std::nullopt;
  if (m->is_number_unsigned()) return static_cast<float>(m->get<std::uint64_t>());
  if (m->is_number_integer()) return static_cast<float>(m->get<std::int64_t>());
  if (m->is_number_float()) return static_cast<float>(m->get<double>());
  return std::nullopt;
}

json* Payload::member(std::string_view key) const {
  if (object_ == nullptr) return nullptr;
  auto it = object_->find(key);
  return it == object_->end() ? nullptr : &*it;
}

}  // namespace velno
