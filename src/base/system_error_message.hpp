#pragma once
// The program's words for the system's error numbers.
#include <filesystem>
#include <string_view>

#include "base/message.hpp"

namespace velno {

// The program's words for error number `number` ("access denied"), the
// system's own text (in English) as their detail; an error number without
// words of its own is "a system error", its text the detail.
Message system_error_message(int number);

// The program's words for step `what` ("cannot open", "cannot inspect",
// "cannot read", "cannot write", "cannot create", "cannot replace", ...)
// failing on `path` with error number `number`: the path and the system's
// reason in the program's words, "<what> <path>: <system's text>" their
// detail.
Message path_failure(std::string_view what, const std::filesystem::path& path, int number);

}  // namespace velno
