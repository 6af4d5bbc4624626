#pragma once
// Removing a document's protection with its password, by PDFium in a page
// helper (a document operation of PdfiumJobs).
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/pdfium_instance.hpp"
#include "engine/pdfium_jobs.hpp"

namespace velno {

// Opens `document` with `password` (absent: the empty password) and returns a
// complete copy saved without security; an unprotected document comes back as
// a plain copy.
// Errors: "pdfiumのロードに失敗しました: {e}", "PDFの復号に失敗しました（パスワードが違います）"
// (whatever stops PDFium opening the bytes, a password holding U+0000
// included), "復号PDFの生成に失敗しました", and the page helper's texts when it
// stopped the decryption (time, memory, crash).
std::expected<std::vector<std::uint8_t>, std::string> decrypt_with_password(
    PdfiumJobs& pdfium, std::span<const std::uint8_t> document,
    const std::optional<std::string>& password);

// The decryption itself, where PDFium runs (the page helper's
// remove_protection operation), with the document's own password.
std::expected<std::vector<std::uint8_t>, std::string> remove_protection_in_document(
    const PdfiumInstance& pdfium, const JobDocument& document);

}  // namespace velno
