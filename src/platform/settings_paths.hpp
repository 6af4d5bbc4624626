#pragma once
// Where the program keeps its settings files and the browser control's data.
#include <filesystem>

namespace velno {

// velnoPDF/ under the user's configuration folder, else under the user's data
// folder, else under the current folder, else under ".".
std::filesystem::path settings_dir();

// velnoPDF/webview2 under the user's data folder, else under the temporary
// folder, else under the current folder.
std::filesystem::path webview_data_dir();

}  // namespace velno
