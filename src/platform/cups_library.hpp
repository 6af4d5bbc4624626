#pragma once
// libcups, loaded on the first printer query or print job instead of with
// the program: with the TLS library it brings it took some 7 ms of every
// start, before the window, for what most starts never use. Its header gives
// the types and constants; every function is called through this table.
#include <cups/cups.h>

#include <expected>
#include <string>

namespace velno::platform {

// clang-format off
#define VELNO_CUPS_FUNCTIONS(X) \
  X(cupsAddDestMediaOptions) \
  X(cupsAddOption) \
  X(cupsCancelDestJob) \
  X(cupsCopyDestInfo) \
  X(cupsCreateDestJob) \
  X(cupsEncryption) \
  X(cupsFindDestDefault) \
  X(cupsFindDestSupported) \
  X(cupsFinishDestDocument) \
  X(cupsFreeDestInfo) \
  X(cupsFreeDests) \
  X(cupsFreeOptions) \
  X(cupsGetDefault2) \
  X(cupsGetDestMediaByIndex) \
  X(cupsGetDestMediaCount) \
  X(cupsGetDests2) \
  X(cupsGetNamedDest) \
  X(cupsLastError) \
  X(cupsLastErrorString) \
  X(cupsServer) \
  X(cupsStartDestDocument) \
  X(cupsWriteRequestData) \
  X(httpClose) \
  X(httpConnect2) \
  X(httpStatus) \
  X(ippEnumString) \
  X(ippEnumValue) \
  X(ippGetCount) \
  X(ippGetInteger) \
  X(ippGetName) \
  X(ippGetRange) \
  X(ippGetResolution) \
  X(ippGetString) \
  X(ippGetValueTag) \
  X(ippPort)
// clang-format on

struct CupsLibrary {
#define VELNO_CUPS_POINTER(name) decltype(&::name) name = nullptr;
  VELNO_CUPS_FUNCTIONS(VELNO_CUPS_POINTER)
#undef VELNO_CUPS_POINTER
};

// The library, loaded by the first call (from any thread) and kept; else the
// loader's message, or the function it lacks.
std::expected<const CupsLibrary*, std::string> cups_library();

}  // namespace velno::platform
