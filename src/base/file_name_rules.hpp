#pragma once
// Names of files and folders that the page sends for the native side to
// create (the merge result, the image export folder).
#include <string_view>

namespace velno {

// True for a name that cannot name one new entry in the chosen folder: one
// holding any of / \ : * ? " < > |, a control character (C0, DEL or C1), or
// "." or ".." as a whole.
bool is_refused_file_name(std::string_view name);

}  // namespace velno
