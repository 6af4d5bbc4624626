#pragma once
// The main window's title once a document is open.
#include <string>
#include <string_view>

namespace velno {

// "velnoPDF — " and the document's display name.
std::string document_title(std::string_view name);

// "velnoPDF — ", the unsaved marker of the current language (which carries its
// own spacing) and the display name, with nothing between them.
std::string unsaved_document_title(std::string_view marker, std::string_view name);

}  // namespace velno
