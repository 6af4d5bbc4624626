#pragma once
// Access to files linked into the program by velno_embed_file (cmake/embed.cmake).
#include <cstddef>
#include <span>
#include <string_view>

// Declares `std::span<const unsigned char> velno_embedded_<symbol>()` returning the bytes.
#define VELNO_EMBEDDED(symbol)                                                        \
  extern "C" const unsigned char symbol[];                                            \
  extern "C" const unsigned char symbol##_end[];                                      \
  inline std::span<const unsigned char> velno_embedded_##symbol() {                   \
    return {symbol, static_cast<std::size_t>(symbol##_end - symbol)};                 \
  }

inline std::string_view as_text(std::span<const unsigned char> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}
