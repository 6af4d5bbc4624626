#pragma once
// The values a background job's call carries between the program and a
// page helper (job_call_wire.hpp): how a page is drawn, what the page is, and
// why a call failed.
#include <cstdint>

#include "base/message.hpp"
#include "base/page_values.hpp"

namespace velno {

// Why a call has no answer.
struct HelperJobError {
  enum class Stage : std::uint8_t {
    load,    // PDFium could not be loaded, or no helper started: the reason
    open,    // the document did not open: PDFium's reason
    page,    // the page did not load: PDFium's reason
    render,  // the page was not drawn: the reason
    done,    // a finished message, shown as it is: the helper stopped the call
             // (time, memory, crash), a document operation's own failure, or
             // the caller's own refusal of a page
  };
  Stage stage = Stage::done;
  Message message;
  bool operator==(const HelperJobError&) const = default;
};

enum class RenderMode : std::uint8_t {
  with_forms,        // interactive form fields drawn as well (export, printing)
  appearances_only,  // form fields only as far as their appearance streams go (recognition)
};

// What a page is, before it is drawn.
struct PageFacts {
  PageSizePt size;  // as shown, its rotation applied
  // How it is shown: its box (in the page's own space) turned clockwise by
  // `quarter_turns` (0..3); the page is drawn so.
  std::uint8_t quarter_turns = 0;
  PdfRect box;
  // Text anywhere on the page as shown; looked for only when asked.
  bool has_text = false;
  bool operator==(const PageFacts&) const = default;
};

}  // namespace velno
