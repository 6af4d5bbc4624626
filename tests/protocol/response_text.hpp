/*
 * Helpers for tests that turn a Response body into a std::string and list its header names in
 * their stored order.
 */
#pragma once
// Reading page-server responses in tests.
#include <string>
#include <vector>

#include "base/http_message.hpp"

namespace velno::testing {

inline std::string body_text(const Response& response) {
  const auto body = response.body_bytes();
  return {body.begin(), body.end()};
}

inline std::vector<std::string> header_names(const Response& response) {
  std::vector<std::string> names;
  for (const auto& header : response.headers) names.push_back(header.first);
  return names;
}

}  // namespace velno::testing
