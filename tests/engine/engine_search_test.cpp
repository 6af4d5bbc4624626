// Where the PDFium library is looked for, and the texts of a failed search.
#include <gtest/gtest.h>

#include "base/text_encoding.hpp"
#include "engine/pdfium_load_error.hpp"
#include "engine/pdfium_search.hpp"
#include "i18n/i18n.hpp"
#include "i18n/wording.hpp"
#include "pdf_fixture.hpp"

namespace velno {
namespace {

namespace fs = std::filesystem;

// Gives each test, or each pass of a loop, its own empty folder under the system temporary folder.
// The destructor removes the whole tree, so nothing one case creates can be seen by the next.
class TempFolder {
 public:
  TempFolder() : path_(fixture::make_temp_dir("engine-search")) {}
  ~TempFolder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }
  // "a/b/" makes folders; "a/b" makes folders and a file.
  fs::path make(const std::string& relative) const {
    const fs::path full = path_ / relative;
    if (relative.ends_with("/")) {
      fs::create_directories(full);
    } else {
      fs::create_directories(full.parent_path());
      fixture::write_file(full, {'x'});
    }
    return full;
  }

 private:
  fs::path path_;
};

// Each dot-separated piece must be decimal digits, with at most one leading plus and any leading
// zeros, and must fit in 32 bits: 4294967295 passes and 4294967296 fails. An empty piece, a lone
// sign, a minus, a space, an underscore or a letter rejects the whole name.
TEST(DottedVersion, Parsing) {
  using V = std::vector<std::uint32_t>;
  const std::vector<std::pair<std::string, std::optional<V>>> cases = {
      {"120.0.2210.91", V{120, 0, 2210, 91}},
      {"7", V{7}},
      {"+1.+2", V{1, 2}},
      {"007.010", V{7, 10}},
      {"4294967295", V{4294967295u}},
      {"4294967296", std::nullopt},
      {"", std::nullopt},
      {"1..2", std::nullopt},
      {"1.2.", std::nullopt},
      {".1", std::nullopt},
      {"+", std::nullopt},
      {"1.+", std::nullopt},
      {"-1", std::nullopt},
      {"++1", std::nullopt},
      {"1.a", std::nullopt},
      {" 1", std::nullopt},
      {"1_0", std::nullopt},
      {"Logs", std::nullopt},
  };
  for (const auto& [name, expected] : cases) {
    EXPECT_EQ(parse_dotted_version(name), expected) << "\"" << name << "\"";
  }
}

// Pieces are compared as numbers, not text, so 2.9 comes before 2.10 and 9.99 before 10. When one
// version is a prefix of the other, the shorter one is less, so 10 is less than 10.0. Equal
// versions are not less.
TEST(DottedVersion, Ordering) {
  using V = std::vector<std::uint32_t>;
  EXPECT_TRUE(version_less(V{119, 0, 2151, 97}, V{120, 0, 2210, 91}));
  EXPECT_TRUE(version_less(V{10}, V{10, 0}));
  EXPECT_TRUE(version_less(V{9, 99}, V{10}));
  EXPECT_TRUE(version_less(V{2, 9}, V{2, 10}));
  EXPECT_FALSE(version_less(V{10, 0}, V{10, 0}));
  EXPECT_FALSE(version_less(V{10, 0}, V{10}));
}

// Each case fills a fresh Application folder and scans it. The scan appends at most one path: the
// library inside the greatest version folder that holds it as a regular file. A sibling folder
// whose name is not a version makes the scan add nothing. Stray files beside the version folders
// are ignored.
TEST(VersionFolderScan, PicksTheGreatestVersionHoldingTheLibrary) {
  struct Case {
    std::string name;
    std::vector<std::string> entries;
    std::string expected;  // relative to the scanned folder, "" for nothing
  };
  const std::vector<Case> cases = {
      {"two versions", {"119.0.2151.97/libpdfium.so", "120.0.2210.91/libpdfium.so"},
       "120.0.2210.91/libpdfium.so"},
      {"newer folder without the file",
       {"119.0.2151.97/libpdfium.so", "120.0.2210.91/libpdfium.so", "121.0/"},
       "120.0.2210.91/libpdfium.so"},
      {"newer folder with a folder of that name",
       {"120.0.2210.91/libpdfium.so", "121.0/libpdfium.so/"}, "120.0.2210.91/libpdfium.so"},
      {"a prefix is older", {"10.0/libpdfium.so", "10/libpdfium.so"}, "10.0/libpdfium.so"},
      {"a folder that is not a version spoils it",
       {"119.0.2151.97/libpdfium.so", "120.0.2210.91/libpdfium.so", "Logs/"}, ""},
      {"files beside the versions are ignored",
       {"120.0.2210.91/libpdfium.so", "notes.txt", "libpdfium.so"}, "120.0.2210.91/libpdfium.so"},
      {"no version holds the file", {"120.0/", "121.0/other.so"}, ""},
      {"empty", {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder temp;
    const fs::path app = temp.make("Application/");
    for (const auto& entry : c.entries) temp.make("Application/" + entry);
    // Starting the list with "earlier" shows that the scan appends to the list rather than
    // replacing it.
    std::vector<std::string> candidates{"earlier"};
    find_edge_pdfium_dll(app, candidates);
    if (c.expected.empty()) {
      EXPECT_EQ(candidates, std::vector<std::string>{"earlier"});
    } else {
      EXPECT_EQ(candidates, (std::vector<std::string>{"earlier", (app / c.expected).string()}));
    }
  }
  // A folder that does not exist leaves an empty list empty instead of failing.
  std::vector<std::string> candidates;
  find_edge_pdfium_dll("/nonexistent/velno/folder", candidates);
  EXPECT_TRUE(candidates.empty());
}

// The expected order is the variable's file first, then libpdfium.so beside the executable, then
// the copy under pdfium/<version>/. The variable counts only when it names an existing regular
// file whose path is valid UTF-8, and it is never listed twice.
TEST(PdfiumCandidates, OrderAndChecks) {
  TempFolder temp;
  const fs::path exe = temp.make("bin/");
  const fs::path beside = temp.make("bin/libpdfium.so");
  const fs::path versioned = temp.make("bin/pdfium/7690.0/libpdfium.so");
  const fs::path elsewhere = temp.make("other/libpdfium.so");
  // The file name contains a byte that is not valid UTF-8, so this path fails the variable's UTF-8
  // check.
  const fs::path not_utf8 = temp.make("odd/\xFF.so");
  struct Case {
    std::string name;
    std::optional<std::string> variable;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"no variable", std::nullopt, {beside.string(), versioned.string()}},
      {"a file first", elsewhere.string(), {elsewhere.string(), beside.string(), versioned.string()}},
      {"a folder adds nothing", (temp.path() / "other").string(), {beside.string(), versioned.string()}},
      {"a missing file adds nothing", (temp.path() / "gone.so").string(), {beside.string(), versioned.string()}},
      {"empty adds nothing", "", {beside.string(), versioned.string()}},
      {"invalid UTF-8 adds nothing", not_utf8.string(), {beside.string(), versioned.string()}},
      {"the same path is tried once", beside.string(), {beside.string(), versioned.string()}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pdfium_candidates({c.variable, exe}), c.expected);
  }
  // With "other" taken as the executable folder, only the file beside it is found, because "other"
  // holds no pdfium subfolder.
  EXPECT_EQ(pdfium_candidates({std::nullopt, temp.path() / "other"}),
            std::vector<std::string>{elsewhere.string()});

  // A bare name or a relative path, found from the current folder, is tried
  // by its absolute path (the loader would look a bare name up elsewhere).
  const fs::path before = fs::current_path();
  // The current folder is shared by the whole process, so it is restored before any ASSERT can end
  // the test early and leave it changed.
  fs::current_path(temp.path() / "other");
  const std::vector<std::string> bare = pdfium_candidates({"libpdfium.so", exe});
  const std::vector<std::string> relative = pdfium_candidates({"../other/libpdfium.so", exe});
  fs::current_path(before);
  ASSERT_FALSE(bare.empty());
  EXPECT_EQ(bare.front(), elsewhere.string());
  EXPECT_TRUE(fs::path(relative.front()).is_absolute()) << relative.front();
  EXPECT_TRUE(fs::equivalent(relative.front(), elsewhere));
  // With no variable and an executable folder that does not exist, there is nothing to try.
  EXPECT_TRUE(pdfium_candidates({std::nullopt, temp.path() / "none"}).empty());
}

// The first occurrence of each path keeps its place. Paths are compared as exact text, so "/a/" is
// not treated as a duplicate of "/a".
TEST(PdfiumCandidates, DuplicatesKeepTheirFirstPlace) {
  std::vector<std::string> list = {"/a", "/b", "/a", "/c", "/b", "/a/"};
  remove_duplicate_candidates(list);
  EXPECT_EQ(list, (std::vector<std::string>{"/a", "/b", "/c", "/a/"}));
}

// The search inputs must point at the folder of the running test binary, which is named
// engine_tests.
TEST(PdfiumCandidates, CurrentInputsNameTheRunningExecutable) {
  const auto inputs = current_pdfium_search_inputs();
  EXPECT_TRUE(fs::exists(inputs.executable_folder / "engine_tests"));
}

// Each message is built once and then worded in both languages, so the language is applied when
// word() runs, not when the message is made. The carried error's kind chooses the reason sentence.
// Paths tried are listed by path only, under a heading that appears only when at least one path
// was tried.
TEST(PdfiumFailureMessage, ShowsWhyAndThePathsTriedInEitherLanguage) {
  const std::string saved = current_language();
  using K = PdfiumLoadError::Kind;
  const PdfiumLoadError cache{K::cache_directory, "Permission denied", ""};
  const std::string ja_tail =
      "\n\nscripts/setup.sh を実行して PDFium を用意するか、環境変数 VELNO_PDFIUM_DLL に PDFium "
      "ライブラリ (libpdfium.so) のパスを設定してください。";
  const std::string en_tail =
      "\n\nRun scripts/setup.sh to set up PDFium, or set the environment variable VELNO_PDFIUM_DLL to the path "
      "of a PDFium library (libpdfium.so).";
  // Holds the carried error, the paths tried, and the expected Japanese and English texts.
  const struct {
    PdfiumLoadError carried;
    std::vector<TriedPdfium> tried;
    std::string ja, en;
  } cases[] = {
      {cache, {},
       "PDFium(同梱)のロードに失敗しました: PDFiumを置くキャッシュフォルダを用意できませんでした。" + ja_tail,
       "Could not load the bundled PDFium: The cache folder for PDFium could not be prepared." + en_tail},
      {{K::bind, "/c/lib: x.so", "bad"}, {{"/a: b.so", "bad"}, {"/b.so", "worse"}},
       "PDFium(同梱)のロードに失敗しました: /c/lib: x.so をPDFiumとして読み込めませんでした。\n試行したパス:\n- /a: b.so\n- /b.so" + ja_tail,
       "Could not load the bundled PDFium: /c/lib: x.so could not be loaded as PDFium.\nPaths tried:\n- /a: b.so\n- /b.so" + en_tail},
      {{K::archive_extraction, "disk full", ""}, {},
       "PDFium(同梱)のロードに失敗しました: 同梱のPDFiumをキャッシュフォルダに書き出せませんでした。" + ja_tail,
       "Could not load the bundled PDFium: The bundled PDFium could not be written to its cache folder." + en_tail},
  };
  for (const auto& c : cases) {
    const Message message = pdfium_failure_message(c.carried, c.tried);
    ASSERT_TRUE(set_language("ja"));
    EXPECT_EQ(word(message), c.ja);
    ASSERT_TRUE(set_language("en"));
    EXPECT_EQ(word(message), c.en);
  }
  // Why each path failed, and the carried copy's words, go to standard error.
  EXPECT_EQ(message_details(pdfium_failure_message(cache, {{"/a.so", "bad"}})),
            (std::vector<std::string>{"- /a.so: bad", "Cache directory error: Permission denied"}));
  // Restores the language that was active before, so later tests do not depend on this one.
  set_language(saved);
}

// Each kind puts its own label in front. bind quotes the path and appends the reason after a
// colon, and unsupported_platform joins its two fields with a slash. The other three kinds print
// only their first field.
TEST(PdfiumLoadErrorText, EveryVariant) {
  using K = PdfiumLoadError::Kind;
  const std::vector<std::pair<PdfiumLoadError, std::string>> cases = {
      {{K::bind, "/x/libpdfium.so", "missing entry point FPDF_InitLibrary"},
       "Failed to bind PDFium from '/x/libpdfium.so': missing entry point FPDF_InitLibrary"},
      {{K::unsupported_platform, "linux", "riscv64"}, "Unsupported platform: linux/riscv64"},
      {{K::cache_directory, "Permission denied", ""}, "Cache directory error: Permission denied"},
      {{K::download, "offline", ""}, "Download failed: offline"},
      {{K::archive_extraction, "Failed to write bundled pdfium to /p: No space left on device", ""},
       "Archive extraction failed: Failed to write bundled pdfium to /p: No space left on device"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(format_pdfium_load_error(error), text);
}

// The invalid inputs are malformed or cut-off byte sequences. The converters replace each bad
// sequence, or each unpaired UTF-16 surrogate, with U+FFFD. Code point U+1F600 becomes the
// surrogate pair D83D DE00 in UTF-16.
TEST(TextEncoding, Utf8ValidityAndConversions) {
  const std::vector<std::pair<std::string, bool>> validity = {
      {"plain", true},          {"日本語", true},        {"\xF0\x9F\x98\x80", true},
      {"\xC0\xAF", false},      {"\xE0\x80\xAF", false}, {"\xED\xA0\x80", false},
      {"\xF4\x90\x80\x80", false}, {"\xE6\x97", false},  {"\x80", false},
      {"\xFF", false},
  };
  for (const auto& [text, valid] : validity) EXPECT_EQ(is_valid_utf8(text), valid) << text;

  EXPECT_EQ(utf8_to_utf16("A日\xF0\x9F\x98\x80"), (std::u16string{u'A', u'日', 0xD83D, 0xDE00}));
  EXPECT_EQ(utf16_to_utf8(std::u16string{u'A', u'日', 0xD83D, 0xDE00}), "A日\xF0\x9F\x98\x80");
  EXPECT_EQ(utf8_to_utf16("a\xFF" "b"), (std::u16string{u'a', 0xFFFD, u'b'}));
  EXPECT_EQ(utf8_to_utf32("A日\xF0\x9F\x98\x80\xFF"), (std::u32string{U'A', U'日', 0x1F600, 0xFFFD}));
  EXPECT_EQ(utf16_to_utf8(std::u16string{0xD800, u'x', 0xDC00}), "\xEF\xBF\xBDx\xEF\xBF\xBD");
}

}  // namespace
}  // namespace velno
