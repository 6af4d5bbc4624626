#include "i18n/i18n.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <shared_mutex>

#include <nlohmann/json.hpp>

#include "embedded.hpp"
#include "platform/known_folders.hpp"

VELNO_EMBEDDED(velno_i18n_ja)
VELNO_EMBEDDED(velno_i18n_en)

namespace velno {
namespace {

using Dictionary = std::map<std::string, std::string, std::less<>>;

struct Dictionaries {
  Dictionary ja;
  Dictionary en;
};

Dictionary parse_dictionary(std::string_view text) {
  Dictionary dict;
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return dict;
  for (const auto& [key, value] : doc.items()) {
    if (value.is_string()) dict.emplace(key, value.get<std::string>());
  }
  return dict;
}

const Dictionaries& dictionaries() {
  static const Dictionaries dicts{parse_dictionary(as_text(velno_embedded_velno_i18n_ja())),
                                  parse_dictionary(as_text(velno_embedded_velno_i18n_en()))};
  return dicts;
}

const Dictionary* dictionary_for(std::string_view language) {
  if (language == "ja") return &dictionaries().ja;
  if (language == "en") return &dictionaries().en;
  return nullptr;
}

struct LanguageCell {
  std::shared_mutex lock;
  std::string code;
};

LanguageCell& language_cell() {
  static LanguageCell cell{{}, language_for_locale_name(platform::preferred_language_name())};
  return cell;
}

// The runtime messages the dictionaries translate, by key. The Japanese text
// of each key is the message's pattern: each "{...}" stands for a part carried
// over into the translation. {detail} is any text and is itself translated;
// {name} (a file name) and {paths} are any text kept as they are; every other
// part is a number. A key whose pattern also fits another's messages comes
// before it.
constexpr std::array<std::string_view, 130> kRuntimeMessageKeys{{
    // Whole messages.
    "rt.launch_failed", "rt.insert_failed", "rt.delete_failed", "rt.merge_window_init_failed",
    "rt.print_window_create_failed", "rt.print_window_init_failed", "rt.encrypt_save_failed",
    "rt.printer_list_failed", "rt.devmode_get_failed", "rt.printer_properties_failed", "rt.print_failed",
    "rt.input_error", "rt.file_exists_rename", "rt.explorer_open_failed", "rt.extract_failed",
    "rt.rotate_failed", "rt.images_saved", "rt.render_timed_out", "rt.render_out_of_memory",
    "rt.render_crashed",
    // A document operation the page helper stopped, by operation and stop.
    "rt.rotate_timed_out", "rt.rotate_out_of_memory", "rt.rotate_crashed", "rt.unprotect_timed_out", "rt.unprotect_out_of_memory", "rt.unprotect_crashed", "rt.text_layer_timed_out", "rt.text_layer_out_of_memory", "rt.text_layer_crashed", "rt.extract_timed_out", "rt.extract_out_of_memory", "rt.extract_crashed", "rt.delete_timed_out", "rt.delete_out_of_memory", "rt.delete_crashed", "rt.insert_timed_out", "rt.insert_out_of_memory", "rt.insert_crashed", "rt.merge_timed_out", "rt.merge_out_of_memory", "rt.merge_crashed", "rt.password_save_timed_out", "rt.password_save_out_of_memory", "rt.password_save_crashed", "rt.protection_restore_timed_out", "rt.protection_restore_out_of_memory", "rt.protection_restore_crashed",
    // A file PDFium cannot read, said plainly.
    "rt.pdf_not_pdf", "rt.pdf_cannot_open", "rt.pdf_password_wrong", "rt.pdf_security_unsupported",
    // Documents.
    "rt.pdf_no_pages", "rt.page_range_invalid", "rt.rotate_beyond_page_limit", "rt.rotate_no_pages", "rt.rotate_angle_invalid",
    "rt.extract_no_pages", "rt.insert_position_invalid", "rt.insert_pdf_no_pages",
    "msg.merge.invalid_pages_ref", "rt.page_info_failed", "rt.delete_only_page", "rt.delete_none_before",
    "rt.delete_none_after", "rt.delete_leaves_no_pages", "rt.password_empty",
    "rt.current_password_required", "rt.password_first", "rt.decrypt_wrong_password",
    "rt.decrypted_pdf_failed",
    // Export, recognition and printing.
    "rt.folder_exists_rename", "rt.folder_name_required", "rt.folder_name_invalid_chars",
    "rt.render_size_invalid", "rt.ocr_japanese_missing", "rt.ocr_no_text", "rt.printer_open_failed",
    "rt.printer_settings_failed", "rt.printer_settings_invalid", "rt.cancelled",
    "rt.printer_properties_get_failed", "rt.printer_papers_failed", "rt.printer_paper_size_failed",
    // The merge job's texts.
    "msg.merge.add_files", "msg.merge.no_pages", "msg.merge.page_dict_invalid",
    "msg.merge.save_filename_required", "msg.merge.save_filename_invalid_chars", "rt.pdf_no_pages_named",
    // The PDFium search report, with and without the paths it tried.
    "rt.pdfium_unavailable_tried", "rt.pdfium_unavailable",
    // Messages with a page number and a detail.
    "rt.page_get_failed_page", "rt.page_render_failed_page", "rt.page_get_failed_page_short",
    // Messages made of a known prefix and a detail text.
    "rt.save_overwrite_failed_detail", "rt.save_failed_detail", "rt.saved_detail",
    "rt.pdf_parse_failed_detail", "rt.pdf_read_failed_detail", "rt.pdf_read_failed_detail_alt",
    "rt.pdfium_load_failed_detail", "rt.page_get_failed_detail", "rt.render_failed_detail",
    "rt.png_encode_failed_detail", "rt.explorer_open_failed_detail", "rt.rotated_pdf_failed_detail",
    "rt.rotation_get_failed_detail", "rt.extracted_pdf_failed_detail", "rt.insert_pdf_parse_failed_detail",
    "rt.inserted_pdf_failed_detail", "rt.page_dict_fetch_failed_detail", "rt.decrypt_failed_detail",
    "rt.pdfium_load_failed_detail_lower", "rt.encryption_settings_failed_detail",
    "rt.encrypted_pdf_failed_detail", "rt.folder_create_failed_detail", "rt.file_create_failed_detail",
    "rt.write_failed_detail", "rt.jpeg_encode_failed_detail", "rt.ocr_pdf_save_failed_detail",
    "rt.ocr_engine_failed_detail", "rt.ocr_start_failed_detail", "rt.ocr_finish_failed_detail",
    "rt.ocr_lines_failed_detail", "rt.printer_device_failed_detail", "rt.print_job_start_failed_detail",
    "rt.merge_output_failed_detail", "rt.result_unreadable_detail",
    // A file that is there and is not written over, named first: after every
    // prefix above, which carry it as their detail.
    "rt.target_not_regular_file", "rt.target_read_only",
}};

bool is_digits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// The parts of `text` that fill the placeholders of `pattern`, when the text
// is a message of that pattern. A placeholder takes the text up to the first
// place where the pattern's next literal text follows, or, before the
// pattern's last literal text, up to that text at the end.
std::optional<std::vector<std::pair<std::string, std::string>>> match_pattern(std::string_view pattern,
                                                                             std::string_view text) {
  std::vector<std::pair<std::string, std::string>> parts;
  std::size_t at = 0;
  while (!pattern.empty()) {
    const std::size_t open = pattern.find('{');
    const std::size_t close = open == std::string_view::npos ? open : pattern.find('}', open);
    if (close == std::string_view::npos) {
      // Literal text to the end of the pattern.
      if (text.substr(at) != pattern) return std::nullopt;
      return parts;
    }
    if (text.substr(at, open) != pattern.substr(0, open)) return std::nullopt;
    at += open;
    const std::string_view name = pattern.substr(open + 1, close - open - 1);
    pattern.remove_prefix(close + 1);
    const std::string_view next = pattern.substr(0, pattern.find('{'));
    std::size_t end = text.size();
    if (next.size() == pattern.size()) {
      // The pattern's last literal text (perhaps none) must end the text.
      if (!text.substr(at).ends_with(next)) return std::nullopt;
      end = text.size() - next.size();
    } else {
      end = text.find(next, at);
      if (end == std::string_view::npos) return std::nullopt;
    }
    const std::string_view value = text.substr(at, end - at);
    const bool any_text = name == "detail" || name == "name" || name == "paths";
    if (!any_text && !is_digits(value)) return std::nullopt;
    parts.emplace_back(name, value);
    at = end;
  }
  if (at != text.size()) return std::nullopt;
  return parts;
}

}  // namespace

std::string language_for_locale_name(std::string_view name) {
  const auto end = name.find_first_of("_-.@");
  std::string_view primary = name.substr(0, end);
  return primary == "ja" ? "ja" : "en";
}

std::string current_language() {
  LanguageCell& cell = language_cell();
  std::shared_lock lock(cell.lock);
  return cell.code;
}

bool set_language(std::string_view code) {
  if (dictionary_for(code) == nullptr) return false;
  LanguageCell& cell = language_cell();
  std::unique_lock lock(cell.lock);
  cell.code = std::string(code);
  return true;
}

std::optional<std::string> dict_lookup(std::string_view language, std::string_view key) {
  const Dictionary* dict = dictionary_for(language);
  if (dict == nullptr) return std::nullopt;
  auto it = dict->find(key);
  if (it == dict->end()) return std::nullopt;
  return it->second;
}

std::string tr(std::string_view key) {
  if (auto text = dict_lookup(current_language(), key)) return *std::move(text);
  if (auto text = dict_lookup("ja", key)) return *std::move(text);
  return std::string(key);
}

std::string replace_placeholder(std::string text, std::string_view name, std::string_view value) {
  const std::string placeholder = "{" + std::string(name) + "}";
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  while (true) {
    const std::size_t at = text.find(placeholder, from);
    if (at == std::string::npos) break;
    out.append(text, from, at - from);
    out.append(value);
    from = at + placeholder.size();
  }
  out.append(text, from, std::string::npos);
  return out;
}

std::string tr_with_params(std::string_view key, const TextParams& params) {
  std::string text = tr(key);
  for (const auto& [name, value] : params) text = replace_placeholder(std::move(text), name, value);
  return text;
}

std::string localize_runtime_message(std::string_view text) {
  if (current_language() == "ja") return std::string(text);
  for (std::string_view key : kRuntimeMessageKeys) {
    const auto pattern = dict_lookup("ja", key);
    if (!pattern) continue;
    auto parts = match_pattern(*pattern, text);
    if (!parts) continue;
    std::string out = tr(key);
    for (auto& [name, value] : *parts) {
      if (name == "detail") value = localize_runtime_message(value);
      out = replace_placeholder(std::move(out), name, value);
    }
    return out;
  }
  return std::string(text);
}

}  // namespace velno
