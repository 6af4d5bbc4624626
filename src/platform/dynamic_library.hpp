#pragma once
// A shared library loaded at run time, unloaded when its owner goes.
#include <expected>
#include <string>

namespace velno {

class DynamicLibrary {
 public:
  DynamicLibrary() = default;
  DynamicLibrary(DynamicLibrary&& other) noexcept;
  DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;
  ~DynamicLibrary();

  // Loads `path` with every symbol bound now and none made global. A name
  // without a slash goes through the loader's search path. The error is the
  // loader's message.
  static std::expected<DynamicLibrary, std::string> open(const std::string& path);

  // The address of `name`, or null when the library has no such symbol.
  void* symbol(const char* name) const;

  bool is_open() const { return handle_ != nullptr; }
  void close() noexcept;

 private:
  explicit DynamicLibrary(void* handle) : handle_(handle) {}
  void* handle_ = nullptr;
};

}  // namespace velno
