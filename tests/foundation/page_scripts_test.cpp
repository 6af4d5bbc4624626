/*
 * Tests the builders of the JavaScript the program runs in its pages. Arguments become JSON string
 * literals. The exact call forms and payload key orders are compared as text. The retry loops are
 * checked for their argument and limit. When node is installed, it checks that the start file
 * opens exactly once, and that every builder, fed a hostile string, yields a script that parses.
 * Two tests switch the global language and set it back.
 */
#include "app/page_scripts.hpp"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "i18n/i18n.hpp"

namespace velno {
namespace {

// Each text must become a JSON string literal that is also safe to embed in a script.
TEST(PageScripts, ArgumentsAreJsonTexts) {
  // Quotes, backslashes and control characters are escaped, while Japanese and "</script>" pass
  // through as they are.
  const std::pair<std::string, std::string> cases[] = {
      {"plain.pdf", "\"plain.pdf\""},
      {"a\"b.pdf", "\"a\\\"b.pdf\""},
      {"C:\\dir\\x.pdf", "\"C:\\\\dir\\\\x.pdf\""},
      {"line\nbreak\ttab", "\"line\\nbreak\\ttab\""},
      {"\x01", "\"\\u0001\""},
      {"日本語の資料.pdf", "\"日本語の資料.pdf\""},
      {"a\u2028b\u2029c", "\"a\\u2028b\\u2029c\""},
      {"</script>", "\"</script>\""},
      {"bad\xff", "\"bad\xEF\xBF\xBD\""},  // invalid UTF-8 cannot break the script
  };
  // U+2028 and U+2029 come out escaped, and the invalid byte 0xff becomes U+FFFD (bytes EF BF BD).
  for (const auto& [text, want] : cases) EXPECT_EQ(json_string(text), want) << text;
  // An absent value becomes the JavaScript literal null.
  EXPECT_EQ(json_string_or_null(std::nullopt), "null");
}

TEST(PageScripts, CallsKeepTheirExactForms) {
  // Calls setPdfFilePending when the page defines it, otherwise setPdfFile, with the same escaped
  // name.
  EXPECT_EQ(set_pdf_file_pending_script("a\"b.pdf"),
            "if (window.setPdfFilePending) { window.setPdfFilePending(\"a\\\"b.pdf\"); } else if "
            "(window.setPdfFile) { window.setPdfFile(\"a\\\"b.pdf\"); }");
  // Calls setPdfFile directly with the number as a second argument, inside a try that swallows
  // errors.
  EXPECT_EQ(set_pdf_file_try_script("x.pdf", 12), "try { window.setPdfFile(\"x.pdf\", 12); } catch(_){}");
  EXPECT_EQ(set_current_page_and_reload_script(7),
            "try { if (window.velnoSetCurrentPage) window.velnoSetCurrentPage(7); if "
            "(window.velnoReloadPdf) window.velnoReloadPdf(); } catch(_){}");
  EXPECT_EQ(reload_pdf_script(), "try { if (window.velnoReloadPdf) window.velnoReloadPdf(); } catch(_) {}");
  // The arguments (ok, message, allHaveText) come out as the keys allHaveText, message and ok.
  EXPECT_EQ(ocr_done_script(false, "__all_have_text__", true),
            "try { if (window.velnoOcrDone) window.velnoOcrDone({\"allHaveText\":true,\"message\":"
            "\"__all_have_text__\",\"ok\":false}); } catch(_){}");
  // Job payloads keep their keys in alphabetical order; the fallback alert shows the text.
  EXPECT_EQ(export_images_done_script(true, "完了"),
            "try { if (window.velnoExportImagesDone) window.velnoExportImagesDone({\"message\":"
            "\"完了\",\"ok\":true}); else alert(\"完了\"); } catch(_){}");
  // The third argument adds folderNameRefused only when it is true; the two-argument form above
  // has no such key.
  EXPECT_EQ(export_images_done_script(false, "x", true),
            "try { if (window.velnoExportImagesDone) window.velnoExportImagesDone({\"folderNameRefused\":true,"
            "\"message\":\"x\",\"ok\":false}); else alert(\"x\"); } catch(_){}");
  EXPECT_EQ(merge_done_script(false, "x"),
            "try { if (window.velnoMergeDone) window.velnoMergeDone({\"message\":\"x\",\"ok\":false}); "
            "else alert(\"x\"); } catch(_){}");
  // The arguments are current, total and skipped, and the payload orders them current, skipped,
  // total.
  EXPECT_EQ(ocr_progress_script(2, 9, 1),
            "try { if (window.velnoOcrProgress) window.velnoOcrProgress({\"current\":2,\"skipped\":1,"
            "\"total\":9}); } catch(_){}");
  EXPECT_EQ(export_images_progress_script(2, 9),
            "try { if (window.velnoExportImagesProgress) window.velnoExportImagesProgress({\"current\":2,"
            "\"total\":9}); } catch(_){}");
  EXPECT_EQ(show_print_error_script("x"),
            "if (window.velnoShowPrintError) { window.velnoShowPrintError(\"x\"); } else { alert(\"x\"); }");
  EXPECT_EQ(set_printing_script(true), "if (window.velnoSetPrinting) { window.velnoSetPrinting(true); }");
  EXPECT_EQ(merge_add_file_script("a.pdf", "/t/a.pdf"),
            "try { if (window.velnoMergeAddFile) window.velnoMergeAddFile({\"name\":\"a.pdf\","
            "\"path\":\"/t/a.pdf\"}); } catch(_){}");
  // The capability object is wrapped in newlines and sets nativePrint to true.
  EXPECT_EQ(platform_caps_init_script(), "\nwindow.velnoPlatformCaps = { nativePrint: true };\n");
}

TEST(PageScripts, RetryLoopsCarryTheirArgumentAndLimit) {
  // Switches the language twice for the translated alerts below, then sets the saved one back.
  const std::string saved = current_language();
  ASSERT_TRUE(set_language("en"));
  const std::string locale = locale_script();
  // The locale script embeds the current language as a JSON string.
  EXPECT_TRUE(locale.starts_with("(function(){\n    const locale = \"en\";\n"));
  // The retry bound and 25 ms delay are checked as text.
  EXPECT_NE(locale.find("if (tries < 240) setTimeout(apply, 25);"), std::string::npos);
  // alert_script looks up the key in the current language and wraps the text in an alert call.
  EXPECT_EQ(alert_script("ui.open_pdf_first"), "alert(\"Please open a PDF first\");");
  ASSERT_TRUE(set_language("ja"));
  EXPECT_EQ(alert_script("ui.open_pdf_first"), "alert(\"PDFを開いてください\");");
  set_language(saved);

  // With no file, the script sets file to null and returns at once.
  EXPECT_NE(apply_file_init_script(std::nullopt).find("const file = null;\n    if (!file) return;"),
            std::string::npos);
  // With a file, it retries with a bound of 200 tries.
  EXPECT_NE(apply_file_init_script("x.pdf").find("tries < 200) setTimeout(apply, 25);"), std::string::npos);
  // With no folder, the merge window script only suppresses the context menu.
  EXPECT_EQ(merge_window_init_script(std::nullopt),
            "document.addEventListener('contextmenu', function(e) { e.preventDefault(); }, true);\n");
  // With a folder, it embeds the folder as a JSON string.
  EXPECT_NE(merge_window_init_script("/home/u").find("const dir = \"/home/u\";"), std::string::npos);
  // ordered_json keeps insertion order, so the payload text reads mode before currentPage.
  nlohmann::ordered_json request;
  request["mode"] = "bw";
  request["currentPage"] = 3;
  const std::string print = print_window_init_script(request);
  EXPECT_NE(print.find("const payload = {\"mode\":\"bw\",\"currentPage\":3};"), std::string::npos);
  // The print window script retries with a bound of 400 tries.
  EXPECT_NE(print.find("if (tries < 400) setTimeout(go, 25);"), std::string::npos);
}

// The start file opens at once when the page says it is ready, once only,
// and on the script's own tries when the page says nothing.
TEST(PageScripts, TheStartFileOpensWhenThePageIsReadyOrOnTheNextTry) {
  // Skipped where node is missing, because the script must actually run.
  if (std::system("node --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "node is not installed";
  const std::string run = R"(
const calls = [];
globalThis.window = globalThis;
globalThis.document = new EventTarget();
const ready = process.argv[2] === 'ready';
)" + apply_file_init_script("a.pdf") + R"(
window.setPdfFile = (name) => calls.push(name);
if (ready) {
  document.dispatchEvent(new Event('velno-page-ready'));
  if (calls.join() !== 'a.pdf') { console.error('not opened as the page said it is ready: ' + calls); process.exit(1); }
}
setTimeout(() => {
  if (calls.join() !== 'a.pdf') { console.error('opened ' + calls.length + ' times: ' + calls); process.exit(1); }
}, 100);
)";
  // The process id in the name keeps concurrent test runs from sharing the file.
  const auto file = std::filesystem::temp_directory_path() / ("velno-apply-" + std::to_string(::getpid()) + ".js");
  std::ofstream(file, std::ios::binary) << run;
  for (const char* mode : {"ready", "timer"}) {
    // The mode goes in as argv[2]. In "ready" the ready event must open the file at once and no
    // timer may open it again. In "timer" the script's own retries must open it within 100 ms.
    const std::string command = "node '" + file.string() + "' " + mode + " 2>&1";
    // std::system gives 0 only when node exits normally with code 0; any process.exit(1) check
    // fails the case.
    EXPECT_EQ(std::system(command.c_str()), 0) << mode;
  }
  std::filesystem::remove(file);
}

// Every script must be valid JavaScript, whatever the argument holds.
TEST(PageScripts, EveryScriptParsesAsJavaScript) {
  // Skipped where node is missing, since only node can check the syntax.
  if (std::system("node --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "node is not installed";
  // Mixes both quote kinds, a backslash, a closing script tag, U+2028, U+2029, a newline and
  // Japanese text.
  const std::string nasty = "q\"uo'te\\ </script> \u2028\u2029 \n 日本";
  nlohmann::ordered_json record;
  record["name"] = nasty;
  // Uses the largest 64-bit and 32-bit unsigned values for the numeric arguments, and both the
  // present and absent forms where a builder takes an optional.
  const std::string scripts[] = {
      alert_message_script(nasty), alert_script("ui.done"), locale_script(),
      platform_caps_init_script(), apply_file_init_script(nasty), apply_file_init_script(std::nullopt),
      merge_window_init_script(nasty), merge_window_init_script(std::nullopt),
      print_window_init_script(record), set_pdf_file_pending_script(nasty), set_pdf_file_try_script(nasty, 18446744073709551615u), no_pdf_file_script(),
      reload_saved_pdf_script(nasty), resize_script(), reload_or_set_pdf_file_script(nasty), reload_pdf_script(),
      set_current_page_and_reload_script(4294967295u), set_cached_pdf_password_script(nasty),
      forget_cached_pdf_password_script(), reload_saved_pdf_with_password_script(nasty, nasty),
      show_rotate_dialog_script(nasty), show_extract_dialog_script(nasty),
      show_export_images_dialog_script(ExportImageFormat::png, nasty),
      show_export_images_dialog_script(ExportImageFormat::jpeg, nasty),
      set_export_images_base_dir_script(nasty), set_export_images_base_dir_script(std::nullopt),
      export_images_progress_script(1, 2), export_images_done_script(false, nasty),
      show_ocr_dialog_script(nasty), ocr_progress_script(1, 2, 3), ocr_done_script(true, nasty, false),
      ocr_start_failed_script(),
      prompt_save_encrypted_script(SaveEncryptedPrompt::same_path, nasty),
      prompt_save_encrypted_script(SaveEncryptedPrompt::new_password, nasty), show_settings_dialog_script(),
      show_about_dialog_script(record, nasty), merge_add_file_script(nasty, nasty),
      merge_set_base_dir_script(nasty), merge_started_script(), merge_done_script(true, nasty),
      set_print_window_launching_script(false), set_printing_script(false), show_print_error_script(nasty),
      set_printers_script(record, nasty), set_printer_devmode_script(record),
      document_busy_script(true), document_busy_script(false),
  };
  // The folder name carries the process id, and the folder is removed with all its files at the
  // end.
  const auto dir = std::filesystem::temp_directory_path() / ("velno-scripts-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  int index = 0;
  for (const auto& script : scripts) {
    const auto file = dir / ("s" + std::to_string(index++) + ".js");
    std::ofstream(file, std::ios::binary) << script;
    // node --check parses the file without running it, so only the syntax is checked.
    const std::string command = "node --check '" + file.string() + "' 2>&1";
    // Prints the failing script itself, so the broken builder is easy to find.
    EXPECT_EQ(std::system(command.c_str()), 0) << script;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace velno
