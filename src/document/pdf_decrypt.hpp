#pragma once
// Removing a document's protection with its password, through PDFium.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velno {

// Opens `document` with `password` (absent: the empty password) and returns a
// complete copy saved without security; an unprotected document comes back as
// a plain copy. Holds a PDFium instance, and with it the process-wide PDFium
// lock, for the whole call.
// Errors: "pdfiumのロードに失敗しました: {e}", "PDFの復号に失敗しました（パスワードが違います）"
// (whatever stops PDFium opening the bytes, a password holding U+0000
// included), "復号PDFの生成に失敗しました".
std::expected<std::vector<std::uint8_t>, std::string> decrypt_with_password(
    std::span<const std::uint8_t> document, const std::optional<std::string>& password);

}  // namespace velno
