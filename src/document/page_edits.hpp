#pragma once
// Extraction, deletion and insertion where they run (the page helper's
// extract_pages, delete_pages and insert_pages operations): the protection
// taken off, the pages edited with qpdf, and the protection put back as it
// was (a copy, the extraction, stays without).
#include <expected>
#include <span>
#include <string>

#include "document/run_operation.hpp"
#include "helper_client/helper_jobs.hpp"

namespace velno {

// `parameters` as document_operations.hpp writes them; the document opened
// with its own password. Each reports the page count of its documents.
std::expected<OperationOutcome, Message> run_extraction(const JobDocument& document,
                                                              std::span<const std::uint8_t> parameters,
                                                              const OperationSteps& steps);
std::expected<OperationOutcome, Message> run_deletion(const JobDocument& document,
                                                             std::span<const std::uint8_t> parameters,
                                                             const OperationSteps& steps);
// The file inserted is the operation's first further document.
std::expected<OperationOutcome, Message> run_insertion(const JobDocument& document,
                                                       const DocumentOperation& operation,
                                                       const OperationSteps& steps);

}  // namespace velno
