#pragma once
// The document operations where they run: in the page helper for the
// program, and in the command-line harnesses with --in-process. Each runs on
// a thread with a large stack, and what it makes is read back (reopened,
// every page's content decoded) before it is given out.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "document/read_back.hpp"
#include "engine/pdfium_jobs.hpp"

namespace velno {

// The stack of the thread a document operation runs on: deep recursion in a
// library (a long chain of objects, each pointing at the next) then still
// completes. Reserved address space, hardly ever touched.
inline constexpr std::uint64_t kOperationStack = std::uint64_t{256} << 20;

// What an operation made, and how it is read back: the password the new
// document opens with, and the documents it was made from (alive as long as
// the operation's documents are).
struct OperationOutcome {
  std::vector<std::uint8_t> bytes;
  std::uint32_t page = 0;  // EditedDocument::page
  std::optional<std::string> password;
  std::vector<ReadBackSource> sources;
};

// Does `operation` on `document` (and its further documents) with a thread
// of `stack_bytes` and gives the new document, read back. Errors: the
// operation's own texts, check_reads_back's, and "cannot start a thread: {e}".
std::expected<EditedDocument, std::string> run_document_operation(const JobDocument& document,
                                                                  const DocumentOperation& operation,
                                                                  const OperationSteps& steps,
                                                                  std::uint64_t stack_bytes = kOperationStack);

}  // namespace velno
