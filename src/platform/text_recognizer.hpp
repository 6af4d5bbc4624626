#pragma once
// A text recogniser for page images. The program's one implementation is
// Tesseract (tesseract_recognizer.hpp); tests use fakes.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "base/ocr_word.hpp"

namespace velno::platform {

// Where a recognition failed, so that the caller can word the message.
struct RecognizeFailure {
  enum class Stage {
    start,     // the image could not be handed over
    complete,  // recognition ran and failed
    results,   // the recognised words could not be read
  };
  Stage stage = Stage::complete;
  std::string detail;
};

class TextRecognizer {
 public:
  virtual ~TextRecognizer() = default;
  // Every line of a BGRA image (four bytes a pixel, `bgra.size() / height`
  // bytes a row) in reading order, each with its words in line order.
  virtual std::expected<std::vector<OcrLine>, RecognizeFailure> recognize(
      std::span<const std::uint8_t> bgra, std::uint32_t width, std::uint32_t height) = 0;
};

}  // namespace velno::platform
