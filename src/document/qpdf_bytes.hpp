#pragma once
// Whole PDF files in qpdf's object model: loading from bytes in memory and
// writing back to bytes. qpdf's failures become messages here; its warnings
// about recoverable damage are kept off standard error. Only the page helper's
// modules include this header.
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/message.hpp"

namespace velno {

struct QpdfLoadError {
  // The document is protected and the password given (or none) does not open it.
  bool needs_password = false;
  std::string message;  // qpdf's description
  Message reason;       // the program's words for it, qpdf's as its detail
};

// Loads `bytes`, which must stay alive and unchanged as long as the document.
// Without a password a protected document opens only when the empty password
// opens it. With one, the text as given is tried first, then the other
// encodings it may have been written in (Latin-1, PDFDocEncoding, Windows or
// Mac code pages, UTF-8), as qpdf's own tool does; a password holding U+0000
// opens nothing. A page tree nested deeper than PDFium reads is refused
// (page_tree_objects), before anything of qpdf's walks it.
std::expected<std::unique_ptr<QPDF>, QpdfLoadError> load_qpdf(
    std::span<const std::uint8_t> bytes, const std::optional<std::string>& password = std::nullopt);

// Writes the document to bytes; `setup` adjusts the writer before it writes.
std::expected<std::vector<std::uint8_t>, std::string> save_qpdf(
    QPDF& document, const std::function<void(QPDFWriter&)>& setup = {});

// The program's words for a page tree nested too deep, `words` (the node's
// description) as their detail.
Message too_deep_reason(std::string words);

// The message of a caught qpdf failure.
std::string qpdf_failure_text(const std::exception& failure);
// The program's words for a caught qpdf failure (a damaged file, a wrong
// password, too little memory), qpdf's own as their detail.
Message qpdf_failure_reason(const std::exception& failure);

}  // namespace velno
