#pragma once
// The page edits and copies of whole documents as the program asks for them:
// each runs in a page helper (a document operation of HelperJobs, under its
// limits), which takes a protection off and puts it back as open_for_page_edit
// and finish_page_edit do, and reads what it made back before it is returned.
// This module words the requests (their values and codecs are the wire's,
// helper_wire/operation_table.hpp); the work is the qpdf modules' under
// src/document (extract_pages, delete_pages_by_mode, insert_pages_at,
// join_pdf_documents).
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/page_numbers.hpp"
#include "helper_client/helper_jobs.hpp"

namespace velno {

// The chosen pages (one span: a range, as the extract dialog takes it; every
// page, or several spans: velno-doc's lists) of a document that may be
// protected (opened with `password` as open_for_page_edit opens it), written
// without protection.
// Errors: open_for_page_edit's, extract_pages', check_reads_back's, and the
// page helper's texts when it stopped the extraction.
std::expected<std::vector<std::uint8_t>, Message> extract_document_pages(
    HelperJobs& jobs, std::span<const std::uint8_t> document, const std::optional<std::string>& password,
    const ChosenPages& pages);

// The pages `mode` names removed, the protection kept as it was.
// Errors: open_for_page_edit's, delete_pages_by_mode's, finish_page_edit's,
// check_reads_back's, and the page helper's texts when it stopped the deletion.
std::expected<PagesDeleted, Message> delete_document_pages(HelperJobs& jobs,
                                                               std::span<const std::uint8_t> document,
                                                               const std::optional<std::string>& password,
                                                               std::uint32_t current_page, DeleteMode mode);

// Every page of `inserted` put into `base` where `at` says, the protection of
// `base` kept as it was. Errors: open_for_page_edit's, rt.pdf_parse_failed_detail
// and the text of ui.pdf_no_pages for a base without pages, insert_pdf_pages',
// finish_page_edit's, check_reads_back's, and the page helper's texts when it
// stopped the insertion.
std::expected<PagesInserted, Message> insert_document_pages(HelperJobs& jobs, std::span<const std::uint8_t> base,
                                                                const std::optional<std::string>& password,
                                                                std::span<const std::uint8_t> inserted, InsertAt at,
                                                                std::uint32_t current_page);

// The files joined in order, as join_pdf_documents joins them, never protected.
// Errors: msg.merge.add_files for no files, join_pdf_documents' failures
// (merge_failure_message), check_reads_back's, and the page helper's stops.
std::expected<std::vector<std::uint8_t>, Message> merge_documents(HelperJobs& jobs,
                                                                      std::span<const MergeSource> sources);

// A copy of a document without its protection (Save As, the pages
// recognition reads, velno-doc unprotect), opened with `password` as
// open_for_page_edit opens it. `bytes` is empty when the document carries no
// protection: it is its own copy.
struct UnprotectedCopy {
  std::vector<std::uint8_t> bytes;
  bool was_protected() const { return !bytes.empty(); }
};
// Errors: open_for_page_edit's, rt.pdf_parse_failed_detail for what qpdf cannot
// read as a PDF, check_reads_back's, and the page helper's texts when it
// stopped the copy.
std::expected<UnprotectedCopy, Message> copy_without_protection(HelperJobs& jobs,
                                                                    std::span<const std::uint8_t> document,
                                                                    const std::optional<std::string>& password);

// "Set New Password": the document protected with `new_password` as
// encrypt_with_password protects it (a protected one opened with
// `current_password`). Errors: encrypt_with_password's, check_reads_back's,
// and the page helper's texts when it stopped the save.
std::expected<std::vector<std::uint8_t>, Message> protect_document(
    HelperJobs& jobs, std::span<const std::uint8_t> document, const std::optional<std::string>& current_password,
    const std::string& new_password);

// "Save with Same Password": save_with_same_password in a page helper.
// Errors: save_with_same_password's, check_reads_back's, and the page helper's
// texts when it stopped the save.
std::expected<std::vector<std::uint8_t>, Message> protect_document_again(HelperJobs& jobs,
                                                                             std::span<const std::uint8_t> document,
                                                                             const std::string& password);

// `edited` (made from copy_without_protection's copy of `original`) written
// with the protection `original` has, opened with `password`, as
// finish_page_edit writes an edit. Errors: open_for_page_edit's,
// finish_page_edit's, check_reads_back's, and the page helper's texts when it
// stopped the writing.
std::expected<std::vector<std::uint8_t>, Message> restore_protection(HelperJobs& jobs,
                                                                         std::span<const std::uint8_t> edited,
                                                                         std::span<const std::uint8_t> original,
                                                                         const std::optional<std::string>& password);

}  // namespace velno
