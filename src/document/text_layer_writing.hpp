#pragma once
// The text layer written where the page helper's add_text_layer operation
// runs, laid over the pages with qpdf (ocr/ocr_text_layer.hpp says what it
// holds).
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "engine/pdfium_instance.hpp"
#include "helper_client/helper_jobs.hpp"

namespace velno {

// The writing itself, where the page helper's add_text_layer operation runs
// (PDFium only measures Helvetica there): `parameters` as
// write_ocr_text_layer writes them. Reports the page count, and each result
// written.
std::expected<std::vector<std::uint8_t>, Message> add_text_layer_in_document(
    const PdfiumInstance& pdfium, const JobDocument& document,
    std::span<const std::uint8_t> parameters, const OperationSteps& steps);

}  // namespace velno
