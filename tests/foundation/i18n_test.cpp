/*
 * Tests the translation layer. It checks that both dictionary files hold exactly the keys the
 * program uses, and that the built-in tables match those files. It checks how a locale name picks
 * a language and which languages can be set. It checks how tr and tr_with_params fill
 * placeholders, and how runtime messages written in Japanese are shown in English. The language is
 * global state, so the fixture saves it before each test and restores it afterwards.
 */
#include "i18n/i18n.hpp"

#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace velno {
namespace {

// Every key the program and the page's native call-backs use.
const char* const kKeys[] = {
  "menu.file", "menu.edit", "menu.settings", "menu.language", "menu.language_ja",
  "menu.language_en", "menu.help", "menu.open_file", "menu.print_bw", "menu.print_color",
  "menu.save", "menu.save_as", "menu.save_encrypted", "menu.save_encrypted_new",
  "menu.save_encrypted_same", "menu.open_in_acrobat", "menu.export_jpeg", "menu.export_png",
  "menu.rotate", "menu.extract", "menu.insert", "menu.insert_before_current",
  "menu.insert_after_current", "menu.insert_before_first", "menu.insert_after_last", "menu.delete",
  "menu.delete_current", "menu.delete_before_current", "menu.delete_after_current",
  "menu.merge_files", "menu.ocr", "window.merge_files", "window.print", "menu.about",
  "menu.theme_settings", "menu.exit", "msg.merge.add_files", "msg.merge.read_failed",
  "msg.merge.parse_failed", "msg.merge.parse_failed_named", "msg.merge.no_pages", "msg.merge.invalid_pages_ref",
  "msg.merge.page_dict_fetch_failed", "msg.merge.page_dict_invalid", "msg.merge.output_failed",
  "msg.merge.save_filename_required", "msg.merge.save_filename_invalid_chars",
  "msg.acrobat.launch_failed", "msg.acrobat.not_found", "msg.acrobat.unsupported_non_windows",
  "ui.done", "ui.open_pdf_first", "ui.pdf_state_failed", "ui.ui_init_failed",
  "ui.export_ui_init_failed", "ui.rotate_ui_init_failed", "ui.extract_ui_init_failed",
  "ui.about_ui_init_failed", "ui.merge_window_create_failed", "ui.merge_drop_pdf_hint",
  "ui.pdf_no_pages", "ui.need_original_path_for_same_password",
  "ui.need_password_for_encrypted_save", "ui.printer_not_found", "ui.print_ui_init_failed",
  "ui.print_windows_only", "ui.print_settings_state_failed",
  "ui.print_settings_load_printer_failed", "ui.current_pdf_location_missing",
  "ui.windows_only_operation", "ui.page_info_failed", "rt.launch_failed",
  "rt.save_overwrite_failed_detail", "rt.save_failed_detail", "rt.merge_window_init_failed",
  "rt.pdf_parse_failed_detail", "rt.pdf_read_failed_detail", "rt.insert_failed",
  "rt.delete_failed", "rt.print_window_create_failed", "rt.print_window_init_failed",
  "rt.encrypt_save_failed", "rt.printer_list_failed", "rt.devmode_get_failed",
  "rt.printer_properties_failed", "rt.print_failed", "rt.input_error", "rt.file_exists_rename",
  "rt.saved_detail", "rt.explorer_open_failed_detail", "rt.explorer_open_failed",
  "rt.extract_failed", "rt.rotate_failed", "rotate.processing", "rt.pdfium_load_failed_detail",
  "rt.pdf_read_failed_detail_alt", "rt.page_get_failed_detail", "rt.render_failed_detail",
  "rt.png_encode_failed_detail", "rt.render_timed_out", "rt.render_out_of_memory",
  "rt.render_crashed", "rt.images_saved", "rt.export_stopped_detail", "ctx.main_window", "ctx.merge_window",
  "ctx.print_window", "err.webview_init_runtime_missing", "err.webview_init_generic",
  "pdf.extract_prefix", "ocr.dialog_title", "ocr.page_count", "ocr.lang_label", "ocr.lang_ja",
  "ocr.lang_en", "ocr.notice", "ocr.deskew", "ocr.denoise", "ocr.contrast", "ocr.start",
  "ocr.cancel", "ocr.running", "ocr.progress_label", "ocr.done", "ocr.all_have_text",
  "ocr.not_applied", "ocr.skipped_suffix", "title.unsaved", "confirm.discard_unsaved", "confirm.close_unsaved",
  // Runtime messages of the document, export, recognition and print modules.
  "rt.pdfium_unavailable_tried", "rt.pdfium_unavailable", "rt.pdf_no_pages",
  "rt.page_range_invalid", "rt.rotate_no_pages", "rt.rotate_angle_invalid",
  "rt.rotated_pdf_failed_detail", "rt.rotation_get_failed_detail", "rt.extract_no_pages",
  "rt.extracted_pdf_failed_detail", "rt.insert_position_invalid",
  "rt.insert_pdf_parse_failed_detail", "rt.insert_pdf_no_pages", "rt.inserted_pdf_failed_detail",
  "rt.page_dict_fetch_failed_detail", "rt.page_info_failed", "rt.delete_only_page",
  "rt.delete_none_before", "rt.delete_none_after", "rt.delete_leaves_no_pages",
  "rt.password_empty", "rt.current_password_required", "rt.password_first",
  "rt.decrypt_wrong_password", "rt.decrypt_failed_detail", "rt.decrypted_pdf_failed",
  "rt.pdfium_load_failed_detail_lower", "rt.encryption_settings_failed_detail",
  "rt.encrypted_pdf_failed_detail", "rt.folder_exists_rename", "rt.folder_name_required",
  "rt.folder_name_invalid_chars", "rt.folder_create_failed_detail", "rt.file_create_failed_detail",
  "rt.write_failed_detail", "rt.target_not_regular_file", "rt.target_read_only",
  "rt.jpeg_encode_failed_detail", "rt.render_size_invalid",
  "rt.page_get_failed_page", "rt.page_render_failed_page",
  "rt.ocr_pdf_save_failed_detail", "rt.ocr_japanese_missing", "rt.ocr_english_missing", "rt.ocr_no_text",
  "rt.ocr_engine_failed_detail", "rt.ocr_start_failed_detail", "rt.ocr_finish_failed_detail",
  "rt.ocr_lines_failed_detail", "rt.printer_open_failed", "rt.printer_settings_failed",
  "rt.printer_settings_invalid", "rt.cancelled", "rt.printer_properties_get_failed",
  "rt.printer_device_failed_detail", "rt.printer_papers_failed", "rt.printer_paper_size_failed",
  "rt.print_job_start_failed_detail", "rt.print_copies_over_limit", "rt.pdf_no_pages_named", "rt.merge_output_failed_detail",
  // Document operations the page helper stopped, and a new document that does not read back.
  "rt.rotate_timed_out", "rt.rotate_out_of_memory", "rt.rotate_crashed", "rt.unprotect_timed_out",
  "rt.unprotect_out_of_memory", "rt.unprotect_crashed", "rt.text_layer_timed_out",
  "rt.text_layer_out_of_memory", "rt.text_layer_crashed", "rt.extract_timed_out", "rt.extract_out_of_memory",
  "rt.extract_crashed", "rt.delete_timed_out", "rt.delete_out_of_memory", "rt.delete_crashed",
  "rt.insert_timed_out", "rt.insert_out_of_memory", "rt.insert_crashed", "rt.merge_timed_out",
  "rt.merge_out_of_memory", "rt.merge_crashed", "rt.password_save_timed_out",
  "rt.password_save_out_of_memory", "rt.password_save_crashed", "rt.protection_restore_timed_out",
  "rt.protection_restore_out_of_memory", "rt.protection_restore_crashed", "rt.result_unreadable_detail",
  "rt.result_page_unreadable",
  // Pages past what page numbers reach.
  "rt.rotate_beyond_page_limit",
  "ui.document_still_opening",
  // The program's texts for the words of libraries and of the system.
  "detail.unknown", "detail.system_reason", "detail.pdf_unreadable", "detail.file_not_opened", "detail.not_pdf",
  "detail.password_wrong", "detail.security_unsupported", "detail.page_damaged", "detail.not_regular_file",
  "detail.file_cannot_open", "detail.page_missing", "detail.pdfium_failed", "detail.damaged",
  "detail.page_tree_too_deep", "detail.out_of_memory", "detail.cannot_open_path", "detail.cannot_read_path",
  "detail.cannot_write_path", "detail.cannot_create_path", "detail.cannot_replace_path",
  "detail.pdfium_not_loaded", "detail.pdfium_cache_folder", "detail.pdfium_not_written",
  "detail.helper_not_started", "detail.helper_stopped", "detail.thread_not_started",
  "detail.printer_name_invalid", "detail.recognition_failed", "detail.system_access_denied",
  "detail.system_not_found", "detail.system_exists", "detail.system_disk_full", "detail.system_quota",
  "detail.system_read_only", "detail.system_is_folder", "detail.system_not_folder",
  "detail.system_name_too_long", "detail.system_link_loop", "detail.system_io",
  "detail.system_out_of_memory", "detail.system_too_many_files", "detail.system_file_too_large",
  "detail.system_busy", "detail.system_invalid", "detail.system_other",
  // Outcomes of document jobs that no longer fit the document, refusals while
  // another job runs, and the close that waits for the files being written.
  "job.stale.rotate", "job.stale.insert", "job.stale.delete", "job.stale.save", "job.stale.save_as",
  "job.stale.password_save", "ui.recognition_running", "ui.document_busy_try_again",
  "ui.finishing_print_before_close", "ui.finishing_print_and_files_before_close", "ui.finishing_before_close",
  // The document's file changed or gone on disk; a file dropped on the merge window that cannot be read.
  "ui.file_changed_reloaded", "ui.file_moved_or_deleted", "ui.file_changed_on_disk", "ui.merge_file_read_failed",
  // The titles of the file and folder choosers.
  "chooser.open", "chooser.save", "chooser.folder",
};

// Reads a dictionary straight from the source tree under VELNO_SOURCE_DIR/i18n, in binary mode so
// the bytes are unchanged. If the file is missing, the text is empty and the JSON parse throws, so
// the test fails loudly. ordered_json keeps the file's key order.
nlohmann::ordered_json read_dictionary_file(const char* name) {
  std::ifstream in(std::string(VELNO_SOURCE_DIR) + "/i18n/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return nlohmann::ordered_json::parse(text.str());
}

// Restores the language set before the test, because set_language changes process-wide state that
// later tests would otherwise inherit.
class Language : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = current_language(); }
  void TearDown() override { set_language(saved_); }
  std::string saved_;
};

// Both files must have the same key set, and that set must equal kKeys. Adding a key means
// updating both files and the list.
TEST(Dictionaries, HoldTheSameKeysAndEveryKeyInUse) {
  const auto ja = read_dictionary_file("ja.json");
  const auto en = read_dictionary_file("en.json");
  // kKeys goes into a set, so a key written twice in the list collapses and the count check below
  // catches it.
  std::set<std::string> ja_keys, en_keys, used(std::begin(kKeys), std::end(kKeys));
  for (const auto& [k, v] : ja.items()) ja_keys.insert(k);
  for (const auto& [k, v] : en.items()) en_keys.insert(k);
  EXPECT_EQ(ja_keys, en_keys);
  EXPECT_EQ(ja_keys, used);
  // Fixes the number of distinct keys at 285, so a key added to or dropped from both files and the
  // list together is still noticed.
  EXPECT_EQ(used.size(), 285u);
  // The program carries exactly these files.
  for (const auto& [k, v] : ja.items()) EXPECT_EQ(dict_lookup("ja", k), v.get<std::string>()) << k;
  // Every value is compared with dict_lookup, so the dictionary compiled into the program must
  // match the file text exactly.
  for (const auto& [k, v] : en.items()) EXPECT_EQ(dict_lookup("en", k), v.get<std::string>()) << k;
  // A language with no dictionary gives an empty result, not a fallback to another language.
  EXPECT_FALSE(dict_lookup("fr", "menu.file"));
  // A known language with an unknown key also gives an empty result.
  EXPECT_FALSE(dict_lookup("ja", "menu.nothing"));
}

// The browser start-up error texts must keep their {context} and {detail} places in both
// languages, with the detail set apart by blank lines.
TEST(Dictionaries, BrowserErrorTextsCarryTheirPlaceholders) {
  for (const char* lang : {"ja", "en"}) {
    for (const char* key : {"err.webview_init_generic", "err.webview_init_runtime_missing"}) {
      // Dereferences without a check; the key-set test above guarantees both keys exist.
      const std::string text = *dict_lookup(lang, key);
      EXPECT_NE(text.find("{context}"), std::string::npos) << lang << " " << key;
      EXPECT_NE(text.find("\n\n{detail}\n\n"), std::string::npos) << lang << " " << key;
    }
  }
}

// Only an exact lower-case "ja" as the first subtag selects Japanese. "jav" and "JA" do not, and
// the empty name, "C" and any other language fall back to English.
TEST(LocaleName, PrimarySubtagDecides) {
  const std::pair<const char*, const char*> cases[] = {
      {"ja_JP.UTF-8", "ja"}, {"ja", "ja"},   {"ja-JP", "ja"}, {"ja@x", "ja"}, {"jav", "en"},
      {"en_US.UTF-8", "en"}, {"C", "en"},    {"", "en"},      {"fr_FR", "en"}, {"JA", "en"},
  };
  // "ja_JP.UTF-8", "ja-JP" and "ja@x" all give "ja", so '_', '-', '.' and '@' each end the subtag.
  for (const auto& [name, lang] : cases) EXPECT_EQ(language_for_locale_name(name), lang) << name;
}

// Only the exact strings "ja" and "en" are accepted.
TEST_F(Language, OnlyJapaneseAndEnglishCanBeSet) {
  ASSERT_TRUE(set_language("ja"));
  EXPECT_EQ(tr("menu.file"), "ファイル");
  // A refused name returns false and leaves the language unchanged, as the check that it is still
  // "ja" shows.
  EXPECT_FALSE(set_language("fr"));
  EXPECT_FALSE(set_language("EN"));
  EXPECT_FALSE(set_language(""));
  EXPECT_EQ(current_language(), "ja");
  ASSERT_TRUE(set_language("en"));
  EXPECT_EQ(tr("menu.file"), "File");
  EXPECT_EQ(tr("title.unsaved"), "(Unsaved) ");
  // A key missing from the dictionary is shown as the key itself.
  EXPECT_EQ(tr("no.such.key"), "no.such.key");
}

// Parameters are applied one pair at a time in the given order, and each pair is not scanned again
// after it is inserted.
TEST_F(Language, ParamsFillInOrderWithoutRescanning) {
  ASSERT_TRUE(set_language("en"));
  // The inserted path itself contains "{path}", yet it appears literally, so inserted values are
  // not searched for places again.
  EXPECT_EQ(tr_with_params("rt.saved_detail", {{"path", "/tmp/a {path}.pdf"}}), "Saved: /tmp/a {path}.pdf");
  EXPECT_EQ(tr_with_params("ocr.page_count", {{"count", "12"}}), "Total: 12 pages");
  // A later pair sees the result of an earlier one; unknown placeholders stay.
  EXPECT_EQ(tr_with_params("rt.saved_detail", {{"path", "{x}"}, {"x", "y"}}), "Saved: y");
  // With no parameters, the placeholder text stays in the output.
  EXPECT_EQ(tr_with_params("rt.saved_detail", {}), "Saved: {path}");
  // replace_placeholder skips past each inserted value. Replacing "{a}" with "{a}" gives the input
  // back, and does not loop forever.
  EXPECT_EQ(replace_placeholder("{a}{a}-{a", "a", "{a}"), "{a}{a}-{a");
  // With "b", both complete "{a}" places become "b", giving "bb-{a"; the unterminated "{a" at the
  // end is left alone.
  EXPECT_EQ(replace_placeholder("{a}{a}-{a", "a", "b"), "bb-{a");
  ASSERT_TRUE(set_language("ja"));
  // The same key is worded from the Japanese dictionary once the language is switched.
  EXPECT_EQ(tr_with_params("rt.saved_detail", {{"path", "x"}}), "保存しました: x");
}

// A message that arrives as text, composed in Japanese: in English a whole
// message of the table is its key's text, one with a detail keeps the rest as
// it is, and any other text is left alone; in Japanese nothing changes.
TEST_F(Language, RuntimeMessagesInEnglishByTheirTables) {
  // Pairs a runtime text with what English shows for it.
  struct Case {
    std::string text, en;
  };
  // The cases cover whole messages, prefix-plus-detail messages, an empty detail, and texts that
  // must pass through untouched.
  const Case cases[] = {
      {"回転に失敗しました", "Failed to rotate"},
      {"画像を保存しました。", "Images saved."},
      {"エクスプローラを開けませんでした", "Failed to open the file manager"},
      {"保存しました: /home/a/b: c.pdf", "Saved: /home/a/b: c.pdf"},
      // The detail is not translated, nor read again for places.
      {"PDF読み込みに失敗しました: 壊れています {detail}", "Failed to read PDF: 壊れています {detail}"},
      {"上書き保存に失敗しました: ", "Failed to overwrite file: "},
      {"エクスプローラを開けませんでした: No such file", "Failed to open the file manager: No such file"},
      // A prefix the table does not have, a whole text with more after it,
      // and words in English stay as they are.
      {"回転に失敗しました: 理由", "回転に失敗しました: 理由"},
      {"回転に失敗しました。", "回転に失敗しました。"},
      {"something else", "something else"},
      {"", ""},
  };
  // In English, each text maps to its table entry or stays as it is.
  ASSERT_TRUE(set_language("en"));
  for (const Case& c : cases) EXPECT_EQ(localize_runtime_message(c.text), c.en) << c.text;
  // In Japanese, localize_runtime_message returns every input unchanged.
  ASSERT_TRUE(set_language("ja"));
  for (const Case& c : cases) EXPECT_EQ(localize_runtime_message(c.text), c.text);
}

}  // namespace
}  // namespace velno
