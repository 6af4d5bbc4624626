/*
 * Opens libcups on first use, binds every function named in the table and keeps the result for the
 * life of the process.
 */
#include "platform/cups_library.hpp"

#include "platform/dynamic_library.hpp"

namespace velno::platform {
namespace {

struct Loaded {
  DynamicLibrary library;
  CupsLibrary functions;
  std::string error;
};

Loaded load() {
  Loaded loaded;
  auto library = DynamicLibrary::open("libcups.so.2");
  if (!library) {
    loaded.error = "CUPS could not be loaded: " + library.error();
    return loaded;
  }
// Stops at the first missing symbol and names it; the library is moved into the result only after
// every symbol is bound.
#define VELNO_CUPS_BIND(name)                                                          \
  loaded.functions.name = reinterpret_cast<decltype(&::name)>(library->symbol(#name)); \
  if (loaded.functions.name == nullptr) {                                              \
    loaded.error = "CUPS has no " #name;                                               \
    return loaded;                                                                     \
  }
  VELNO_CUPS_FUNCTIONS(VELNO_CUPS_BIND)
#undef VELNO_CUPS_BIND
  loaded.library = std::move(*library);
  return loaded;
}

}  // namespace

std::expected<const CupsLibrary*, std::string> cups_library() {
  // Never unloaded: print jobs may still run while the program ends.
  static const Loaded* const loaded = new Loaded(load());
  if (!loaded->error.empty()) return std::unexpected(loaded->error);
  return &loaded->functions;
}

}  // namespace velno::platform
