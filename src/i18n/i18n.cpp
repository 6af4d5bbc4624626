/*
 * Keeps the native interface language and its two dictionaries, each parsed once from embedded
 * JSON, with the current code held under a shared lock. tr looks a key up in the current language,
 * then in Japanese, then falls back to the key itself. tr_with_params fills placeholders in the
 * text tr found. localize_runtime_message maps messages composed in Japanese onto keys through a
 * table of whole texts and a table of prefixes.
 */
#include "i18n/i18n.hpp"

#include <array>
#include <map>
#include <mutex>
#include <shared_mutex>

#include <nlohmann/json.hpp>

#include "base/embedded.hpp"
#include "platform/known_folders.hpp"

// These declare the accessors for the embedded JSON that dictionaries() parses.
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
  // With exceptions off, bad JSON gives a value that is not an object, so that dictionary is empty
  // and its lookups fall through.
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return dict;
  for (const auto& [key, value] : doc.items()) {
    // Values that are not strings are skipped. emplace keeps the first entry for a key.
    if (value.is_string()) dict.emplace(key, value.get<std::string>());
  }
  return dict;
}

const Dictionaries& dictionaries() {
  // As a function-local static, both files are parsed on the first call only, and the
  // initialisation is thread-safe.
  static const Dictionaries dicts{parse_dictionary(as_text(velno_embedded_velno_i18n_ja())),
                                  parse_dictionary(as_text(velno_embedded_velno_i18n_en()))};
  return dicts;
}

// Only the exact codes match, so "ja-JP" finds no dictionary and set_language refuses it.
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
  // Passing through language_for_locale_name makes the starting code always "ja" or "en", both of
  // which have dictionaries.
  static LanguageCell cell{{}, language_for_locale_name(platform::preferred_language_name())};
  return cell;
}

// Messages composed in Japanese that are replaced whole, and those that
// begin with a fixed text followed by a detail, with their keys. A text with
// a detail names the key's one place for it.
struct WholeMessage {
  std::string_view text;
  std::string_view key;
};
// A text matches only as a whole and exactly.
constexpr std::array<WholeMessage, 17> kWholeMessages{{
    {"起動に失敗しました", "rt.launch_failed"},
    {"挿入に失敗しました", "rt.insert_failed"},
    {"ページ削除に失敗しました", "rt.delete_failed"},
    {"結合ウィンドウの初期化に失敗しました", "rt.merge_window_init_failed"},
    {"印刷ウィンドウの作成に失敗しました", "rt.print_window_create_failed"},
    {"印刷ウィンドウの初期化に失敗しました", "rt.print_window_init_failed"},
    {"暗号化保存に失敗しました", "rt.encrypt_save_failed"},
    {"プリンタ一覧の取得に失敗しました", "rt.printer_list_failed"},
    {"DEVMODEの取得に失敗しました", "rt.devmode_get_failed"},
    {"プリンタープロパティの表示に失敗しました", "rt.printer_properties_failed"},
    {"印刷に失敗しました", "rt.print_failed"},
    {"入力エラー", "rt.input_error"},
    {"同名のファイルが既に存在します。別名を指定してください。", "rt.file_exists_rename"},
    {"エクスプローラを開けませんでした", "rt.explorer_open_failed"},
    {"抽出に失敗しました", "rt.extract_failed"},
    {"回転に失敗しました", "rt.rotate_failed"},
    {"画像を保存しました。", "rt.images_saved"},
}};

struct MessageWithDetail {
  std::string_view prefix;
  std::string_view key;
  std::string_view place;
};
// These are tried after the whole texts, so the bare "エクスプローラを開けませんでした" takes the whole-message
// key, while the same text followed by ": " and a detail takes the key here.
constexpr std::array<MessageWithDetail, 11> kMessagesWithDetail{{
    {"上書き保存に失敗しました: ", "rt.save_overwrite_failed_detail", "detail"},
    {"保存に失敗しました: ", "rt.save_failed_detail", "detail"},
    {"保存しました: ", "rt.saved_detail", "path"},
    {"PDFの解析に失敗しました: ", "rt.pdf_parse_failed_detail", "detail"},
    {"PDFの読み込みに失敗しました: ", "rt.pdf_read_failed_detail", "detail"},
    {"PDF読み込みに失敗しました: ", "rt.pdf_read_failed_detail_alt", "detail"},
    {"PDFiumのロードに失敗しました: ", "rt.pdfium_load_failed_detail", "detail"},
    {"ページ取得に失敗しました: ", "rt.page_get_failed_detail", "detail"},
    {"レンダリングに失敗しました: ", "rt.render_failed_detail", "detail"},
    {"PNGエンコードに失敗しました: ", "rt.png_encode_failed_detail", "detail"},
    {"エクスプローラを開けませんでした: ", "rt.explorer_open_failed_detail", "detail"},
}};

}  // namespace

std::string language_for_locale_name(std::string_view name) {
  // "ja_JP.UTF-8" cuts at "_" to "ja". A name with none of these characters is taken whole. The
  // match is case-sensitive, so "JA" gives "en".
  const auto end = name.find_first_of("_-.@");
  std::string_view primary = name.substr(0, end);
  return primary == "ja" ? "ja" : "en";
}

std::string current_language() {
  LanguageCell& cell = language_cell();
  // A copy is returned, so the caller does not hold the lock afterwards.
  std::shared_lock lock(cell.lock);
  return cell.code;
}

bool set_language(std::string_view code) {
  // Checked before locking, so only a code that has a dictionary is ever stored.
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
  // For name "path" the searched text is "{path}".
  const std::string placeholder = "{" + std::string(name) + "}";
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  while (true) {
    const std::size_t at = text.find(placeholder, from);
    if (at == std::string::npos) break;
    out.append(text, from, at - from);
    out.append(value);
    // The search resumes after the replaced placeholder, so a value is never scanned again.
    // "{a}{a}" with value "x" gives "xx", even if the value itself contains "{a}".
    from = at + placeholder.size();
  }
  out.append(text, from, std::string::npos);
  return out;
}

std::string tr_with_params(std::string_view key, const TextParams& params) {
  std::string text = tr(key);
  // Each pair works on the whole result of the one before. With {a: "{b}"} then {b: "x"}, the text
  // "{a}" ends up as "x".
  for (const auto& [name, value] : params) text = replace_placeholder(std::move(text), name, value);
  return text;
}

std::string localize_runtime_message(std::string_view text) {
  // Messages are composed in Japanese, so nothing needs mapping in Japanese.
  if (current_language() == "ja") return std::string(text);
  for (const WholeMessage& message : kWholeMessages) {
    if (text == message.text) return tr(message.key);
  }
  for (const MessageWithDetail& message : kMessagesWithDetail) {
    if (text.starts_with(message.prefix)) {
      // The detail is everything after the prefix. For example, "保存しました: a.pdf" becomes
      // rt.saved_detail with path set to "a.pdf", and that detail is not translated.
      return tr_with_params(message.key, {{message.place, text.substr(message.prefix.size())}});
    }
  }
  return std::string(text);
}

}  // namespace velno
