#pragma once
// The rotation where it runs (the page helper's turn_pages operation): the
// protection taken off, the pages chosen from the page tree, turned by
// PDFium, and the protection put back as it was.
#include <expected>
#include <span>
#include <string>

#include "document/run_operation.hpp"
#include "helper_client/helper_jobs.hpp"

namespace velno {

// `parameters` as rotate_pdf writes them; the document opened with its own
// password. Reports the page count, and each page turned.
std::expected<OperationOutcome, Message> run_rotation(const JobDocument& document,
                                                        std::span<const std::uint8_t> parameters,
                                                        const OperationSteps& steps);

}  // namespace velno
