/*
 * Sends each document operation to its implementation, runs it on a thread with a large stack, and
 * reads back what it made before handing it out. run_document_operation starts the thread.
 * run_here calls run_operation, then check_reads_back with the outcome's password and sources; an
 * outcome with no bytes becomes an empty EditedDocument with no check. PlainDocument keeps either
 * the caller's bytes or an unprotected copy, and can put the protection back on edited bytes.
 * count_pages reports a page total through the steps callback.
 */
#include "document/run_operation.hpp"

#include <utility>
#include <vector>

#include "document/merging.hpp"
#include "document/page_edits.hpp"
#include "document/page_turning.hpp"
#include "document/protections.hpp"
#include "document/text_layer_writing.hpp"
#include "engine/pdfium_instance.hpp"
#include "platform/large_stack_thread.hpp"

namespace velno {
namespace {

using Made = std::expected<EditedDocument, Message>;
using Done = std::expected<OperationOutcome, Message>;

// The text layer, laid over the pages with PDFium's instance at hand.
std::expected<OperationOutcome, Message> add_text_layer(const JobDocument& document,
                                                            const DocumentOperation& operation,
                                                            const OperationSteps& steps) {
  // PDFium's bindings are loaded on each text-layer call; a failure to load ends the operation
  // with its message.
  auto pdfium = load_pdfium_bindings();
  if (!pdfium) return std::unexpected(std::move(pdfium.error()));
  auto made = add_text_layer_in_document(*pdfium, document, operation.parameters, steps);
  if (!made) return std::unexpected(std::move(made.error()));
  // Written as the document was.
  return OperationOutcome{std::move(*made), 0, document.password, {{document.bytes(), document.password}}};
}

Done run_operation(const JobDocument& document, const DocumentOperation& operation, const OperationSteps& steps) {
  switch (operation.kind) {
    case DocumentOperationKind::turn_pages:
      return run_rotation(document, operation.parameters, steps);
    case DocumentOperationKind::remove_protection:
      return run_unprotect(document, steps);
    case DocumentOperationKind::add_text_layer:
      return add_text_layer(document, operation, steps);
    case DocumentOperationKind::extract_pages:
      return run_extraction(document, operation.parameters, steps);
    case DocumentOperationKind::delete_pages:
      return run_deletion(document, operation.parameters, steps);
    case DocumentOperationKind::insert_pages:
      return run_insertion(document, operation, steps);
    case DocumentOperationKind::merge_files:
      return run_merge(document, operation, steps);
    case DocumentOperationKind::protect:
      return run_protect(document, operation, steps);
    case DocumentOperationKind::protect_again:
      return run_protect_again(document, steps);
    case DocumentOperationKind::restore_protection:
      return run_restore_protection(document, operation, steps);
  }
  // Reached only for a kind value outside the listed enumerators, since every case returns.
  return std::unexpected(Message::unexpected("an unknown document operation"));
}

Made run_here(const JobDocument& document, const DocumentOperation& operation, const OperationSteps& steps) {
  Done done = run_operation(document, operation, steps);
  if (!done) return std::unexpected(std::move(done.error()));
  // No bytes: the document needs no change, and nothing new was made.
  if (done->bytes.empty()) return EditedDocument{};
  if (auto read = check_reads_back(done->bytes, done->password, done->sources); !read) {
    return std::unexpected(std::move(read.error()));
  }
  // The outcome's password and sources serve only the check; only the bytes and the page are
  // passed on.
  return EditedDocument{std::move(done->bytes), done->page};
}

}  // namespace

std::expected<PlainDocument, Message> PlainDocument::of(const JobDocument& document) {
  PlainDocument plain;
  // own_ refers to the job document's bytes.
  plain.own_ = document.bytes();
  // A document that opens as it is gets no editable copy, so protect_again later returns the edits
  // unchanged.
  if (opens_as_it_is(plain.own_)) return plain;
  // The copy is opened with the document's own password; its failure ends the call.
  auto editable = open_for_page_edit({plain.own_.begin(), plain.own_.end()}, document.password);
  if (!editable) return std::unexpected(std::move(editable.error()));
  plain.editable_ = std::move(*editable);
  return plain;
}

std::expected<std::vector<std::uint8_t>, Message> PlainDocument::protect_again(
    std::vector<std::uint8_t> edited) const {
  // Without an editable copy there is no protection to put back.
  if (!editable_) return edited;
  return finish_page_edit(*editable_, std::move(edited));
}

std::unexpected<Message> damaged_request(std::string_view what) {
  return std::unexpected(Message("rt.pdf_parse_failed_detail")
                             .with_message("detail", Message::unexpected("a damaged " + std::string(what))));
}

std::uint32_t count_pages(std::span<const std::uint8_t> bytes, const std::optional<std::string>& password,
                          const OperationSteps& steps, std::uint32_t more) {
  // A document whose pages cannot be counted counts as 0 pages.
  const std::uint32_t pages = editable_page_count(bytes, password).value_or(0);
  // The sum saturates instead of wrapping: 4,000,000,000 pages plus 500,000,000 more reports
  // UINT32_MAX.
  const std::uint32_t all = pages > UINT32_MAX - more ? UINT32_MAX : pages + more;
  // A total of zero is not reported. The value returned is the document's own count, without
  // `more`.
  if (steps.counted && all != 0) steps.counted(all);
  return pages;
}

std::expected<EditedDocument, Message> run_document_operation(const JobDocument& document,
                                                              const DocumentOperation& operation,
                                                              const OperationSteps& steps,
                                                              std::uint64_t stack_bytes) {
  // Starts as an error, so a lambda that never assigns it still yields a message rather than an
  // empty result.
  Made made = std::unexpected(Message::unexpected("the document operation did not run"));
  // run_here runs on the large-stack thread; its result comes back through made, which is captured
  // by reference.
  auto ran = platform::run_with_stack(static_cast<std::size_t>(stack_bytes),
                                      [&] { made = run_here(document, operation, steps); });
  if (!ran) return std::unexpected(Message("detail.thread_not_started").with_detail(std::move(ran.error())));
  return made;
}

}  // namespace velno
