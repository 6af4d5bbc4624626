// load_pdfium_bindings when no library can be used anywhere.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/pdfium_instance.hpp"
#include "i18n/wording.hpp"
#include "pdf_fixture.hpp"

namespace velno {
namespace {

namespace fs = std::filesystem;

TEST(LoadPdfiumBindings, FailureListsEveryPathTried) {
  const fs::path temp = fixture::make_temp_dir("engine-failure");
  const fs::path not_a_library = temp / "libpdfium.so";
  const std::string text = "not a shared library";
  fixture::write_file(not_a_library, {text.begin(), text.end()});
  fixture::write_file(temp / "plain-file", {'x'});
  ::setenv("VELNO_PDFIUM_DLL", not_a_library.c_str(), 1);
  ::setenv("PDFIUM_AUTO_CACHE_DIR", (temp / "plain-file").c_str(), 1);

  auto instance = load_pdfium_bindings();
  ASSERT_FALSE(instance);
  EXPECT_EQ(japanese_text(instance.error()),
            "PDFium(同梱)のロードに失敗しました: PDFiumを置くキャッシュフォルダを用意できませんでした。\n試行したパス:\n- " +
                not_a_library.string() +
                "\n\nscripts/setup.sh を実行して PDFium を用意するか、環境変数 VELNO_PDFIUM_DLL に PDFium "
                "ライブラリ (libpdfium.so) のパスを設定してください。");
  // The loader's reason for the one path tried, and the carried copy's, are details.
  const std::vector<std::string> details = message_details(instance.error());
  ASSERT_EQ(details.size(), 2u) << instance.error();
  EXPECT_TRUE(details[0].starts_with("- " + not_a_library.string() + ": ")) << details[0];
  EXPECT_GT(details[0].size(), not_a_library.string().size() + 4);
  EXPECT_TRUE(details[1].starts_with("Cache directory error: ")) << details[1];
  fs::remove_all(temp);
}

// With no folder of the user's own to write the carried copy to, the report
// says so, and nothing is written to the temporary folder instead.
TEST(LoadPdfiumBindings, NoPrivateFolderIsReported) {
  const fs::path temp = fixture::make_temp_dir("engine-no-folder");
  for (const char* name : {"VELNO_PDFIUM_DLL", "PDFIUM_AUTO_CACHE_DIR", "XDG_CACHE_HOME", "HOME"}) {
    ::unsetenv(name);
  }
  ::setenv("XDG_DATA_HOME", "relative/data", 1);  // the desktop's data folder, unusable
  ::setenv("TMPDIR", temp.c_str(), 1);

  auto instance = load_pdfium_bindings();
  ASSERT_FALSE(instance);
  EXPECT_EQ(instance.error().key, "rt.pdfium_unavailable") << instance.error();
  ASSERT_EQ(message_details(instance.error()).size(), 1u);
  EXPECT_TRUE(message_details(instance.error())[0].starts_with("Cache directory error: no private folder of this user"))
      << instance.error();
  EXPECT_TRUE(fs::is_empty(temp));
  fs::remove_all(temp);
}

TEST(LoadPdfiumBindings, TheVariableIsTriedFirst) {
  ::setenv("VELNO_PDFIUM_DLL", VELNO_PDFIUM_TEST_FILE, 1);
  auto instance = load_pdfium_bindings();
  ASSERT_TRUE(instance) << instance.error();
  EXPECT_EQ(instance->library_path(), VELNO_PDFIUM_TEST_FILE);
}

}  // namespace
}  // namespace velno
