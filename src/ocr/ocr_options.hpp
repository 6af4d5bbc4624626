#pragma once
// What the user chose in the recognition dialog, and the job's one marker result.
#include <string>
#include <string_view>

namespace velno {

struct OcrOptions {
  // The recognition language as the dialog sent it ("ja-JP" counts as Japanese).
  std::string lang = "ja";
  bool deskew = false;    // correct a small rotation of the page image
  bool denoise = false;   // smooth the grey image with a 3 × 3 filter
  bool contrast = false;  // equalise the grey image's histogram
};

// The key of the message with which recognition ends when every page
// already has text.
inline constexpr std::string_view ALL_HAVE_TEXT_MARKER = "ocr.all_have_text";

}  // namespace velno
