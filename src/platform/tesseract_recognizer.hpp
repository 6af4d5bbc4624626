#pragma once
// Text recognition with Tesseract 5: the LSTM engine, automatic page
// segmentation, images taken as 200 dpi, one OpenMP thread per recognition
// (more only compete for the cores), and nothing of Tesseract's own on
// standard error.
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/text_recognizer.hpp"

namespace velno::platform {

// The folder of the traineddata files: $TESSDATA_PREFIX when it is set and
// not empty, else the system's folder.
std::filesystem::path tessdata_folder();

// Whether `folder` holds `<code>.traineddata` ("eng", "jpn").
bool tesseract_language_installed(const std::filesystem::path& folder, std::string_view code);

using TesseractRecognizerResult = std::expected<std::unique_ptr<TextRecognizer>, std::string>;

// Tesseract lives in a module of its own beside the program (or one folder
// up, for the tests' programs), loaded the first time a recogniser is made.
inline constexpr const char* kTesseractModuleName = "velno-tesseract.so";

// A recogniser for the language `code` with the data in `folder`; the error
// says why Tesseract would not start (or its module would not load).
TesseractRecognizerResult create_tesseract_recognizer(
    const std::filesystem::path& folder, std::string_view code);

}  // namespace velno::platform
