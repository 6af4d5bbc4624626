/*
 * Owns one dlopen handle as a move-only object: the handle is closed when the owner is destroyed,
 * closed or assigned over, and a moved-from object is left empty.
 */
#include "platform/dynamic_library.hpp"

#include <dlfcn.h>

#include <utility>

namespace velno {

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
  if (this != &other) {
    // Our own handle is closed before the other's is taken; the self-check keeps a self-move from
    // closing the only handle.
    close();
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

DynamicLibrary::~DynamicLibrary() { close(); }

std::expected<DynamicLibrary, std::string> DynamicLibrary::open(const std::string& path) {
  // Clears any earlier loader error, so the message read after a failed dlopen belongs to this
  // call.
  dlerror();
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    return std::unexpected(std::string(reason != nullptr ? reason : "cannot be loaded"));
  }
  return DynamicLibrary(handle);
}

void* DynamicLibrary::symbol(const char* name) const {
  if (handle_ == nullptr) return nullptr;
  return dlsym(handle_, name);
}

void DynamicLibrary::close() noexcept {
  if (handle_ != nullptr) {
    dlclose(handle_);
    handle_ = nullptr;
  }
}

}  // namespace velno
