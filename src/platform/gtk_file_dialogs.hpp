#pragma once
// The file and folder choosers on GtkFileChooserNative, modal to the window
// that asked (the desktop's portal chooser where there is one). Cancel gives
// nothing. Without a start folder they open on the process's current folder,
// never on GTK's recent files. See gtk_modal.hpp for what runs while they are
// open.
#include <gtk/gtk.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/event_gate.hpp"

namespace velno::platform {

// One existing PDF file; the filter "PDF" matches ".pdf" in any letter case.
// `title` is the chooser window's title.
std::optional<std::filesystem::path> choose_pdf_to_open(EventGate& gate, GtkWindow* parent, const std::string& title,
                                                        const std::optional<std::filesystem::path>& start_folder);

// Where to save a PDF: starts in `start_folder` with `proposed_name` filled in
// and asks before replacing an existing file.
std::optional<std::filesystem::path> choose_pdf_save_path(EventGate& gate, GtkWindow* parent, const std::string& title,
                                                          const std::filesystem::path& start_folder,
                                                          const std::string& proposed_name);

std::optional<std::filesystem::path> choose_folder(EventGate& gate, GtkWindow* parent, const std::string& title,
                                                   const std::optional<std::filesystem::path>& start_folder);

}  // namespace velno::platform
