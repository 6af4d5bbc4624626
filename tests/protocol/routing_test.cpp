// Routing of the page server and the asset files beside the program.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../engine/pdf_fixture.hpp"
#include "app/protocol/assets.hpp"
#include "app/protocol/page_fragments.hpp"
#include "app/protocol/page_server.hpp"
#include "base/embedded.hpp"
#include "response_text.hpp"
#include "velno_request/pdfium_routes.hpp"

namespace velno {
namespace {

using testing::body_text;
using testing::header_names;

// request_from_uri splits a URI into path and query. A bare host gives the path "/", and a query
// directly after the host still parses. The fragment is dropped, percent escapes stay as sent, and
// a path with no scheme is taken as it stands.
TEST(Routing, RequestUri) {
  struct Case {
    std::string_view uri;
    std::string_view path;
    std::string_view query;
  };
  const Case cases[] = {
      {"velno://localhost/pdfium/page.png?page=1&w=2", "/pdfium/page.png", "page=1&w=2"},
      {"velno://localhost", "/", ""},
      {"velno://localhost?x=1", "/", "x=1"},
      {"velno://localhost/pdfjs/a%20b.js#frag", "/pdfjs/a%20b.js", ""},
      {"/index.html?mergeWindow=1", "/index.html", "mergeWindow=1"},
  };
  for (const auto& c : cases) {
    const Request request = request_from_uri("GET", c.uri);
    EXPECT_EQ(request.path, c.path) << c.uri;
    EXPECT_EQ(request.query, c.query) << c.uri;
  }
}

// The start page has exactly one header. Every listed alias must return a body identical to it,
// including POST and the window query strings. Paths that differ only in letter case or in a
// trailing slash, and route prefixes without a file, are plain 404 "Not Found".
TEST(Routing, ThePageAndUnknownPaths) {
  DocumentState state;
  const Response page = handle_protocol_request(state, request_from_uri("GET", "velno://localhost/"));
  ASSERT_EQ(page.status, 200);
  EXPECT_EQ(header_names(page), std::vector<std::string>{"content-type"});
  EXPECT_EQ(page.header("content-type"), "text/html; charset=utf-8");
  EXPECT_NE(body_text(page).find("<html"), std::string::npos);
  for (const char* uri : {"velno://localhost/index.html", "velno://localhost/index.html?mergeWindow=1",
                          "velno://localhost/index.html?printWindow=1", "velno://localhost"}) {
    const Response same = handle_protocol_request(state, request_from_uri("POST", uri));
    EXPECT_EQ(same.status, 200) << uri;
    EXPECT_EQ(body_text(same), body_text(page)) << uri;
  }
  for (const char* uri : {"velno://localhost/Index.html", "velno://localhost/pdf/", "velno://localhost/pdfjs",
                          "velno://localhost/pdfium/page", "velno://localhost/index.html/"}) {
    const Response missing = handle_protocol_request(state, request_from_uri("GET", uri));
    EXPECT_EQ(missing.status, 404) << uri;
    EXPECT_EQ(body_text(missing), "Not Found") << uri;
    EXPECT_EQ(missing.header("content-type"), "text/plain; charset=utf-8");
  }
  // The asset route refuses an escape before it looks at any file.
  const Response escape = handle_protocol_request(state, request_from_uri("GET", "velno://localhost/pdfjs/../x"));
  EXPECT_EQ(escape.status, 400);
  EXPECT_EQ(body_text(escape), "Bad path");
}

// ASSERT_FALSE on an empty list keeps the loop from passing without checking anything. Each
// fragment is served under its name plus ".html", the cache-busting query is ignored, and the body
// must equal the embedded bytes.
TEST(Routing, TheFragmentsThePageFetchesLater) {
  DocumentState state;
  ASSERT_FALSE(later_page_fragments().empty());
  for (const PageFragmentFile& file : later_page_fragments()) {
    const std::string uri = "velno://localhost/fragments/" + std::string(file.name) + ".html?_=1";
    const Response fragment = handle_protocol_request(state, request_from_uri("GET", uri));
    ASSERT_EQ(fragment.status, 200) << uri;
    EXPECT_EQ(fragment.header("content-type"), "text/html; charset=utf-8") << uri;
    EXPECT_EQ(body_text(fragment), as_text(file.bytes)) << uri;
    EXPECT_FALSE(file.bytes.empty()) << uri;
  }
  const Response dialogs =
      handle_protocol_request(state, request_from_uri("GET", "velno://localhost/fragments/dialogs.html"));
  // The about dialog and its script arrive only through this fragment, and the check below
  // confirms the start page lacks them.
  EXPECT_NE(body_text(dialogs).find("id=\"dlgAbout\""), std::string::npos);
  EXPECT_NE(body_text(dialogs).find("function velnoShowAboutDialog"), std::string::npos);
  // Not in the page sent at start.
  const Response page = handle_protocol_request(state, request_from_uri("GET", "velno://localhost/index.html"));
  EXPECT_EQ(body_text(page).find("id=\"dlgAbout\""), std::string::npos);
  // Only exact listed names with ".html" are served. A bare folder, a missing extension, the wrong
  // letter case, a name not in the list, "..", or a trailing slash are all 404 here, not the 400
  // the asset route gives for "..".
  for (const char* uri : {"velno://localhost/fragments/", "velno://localhost/fragments/dialogs",
                          "velno://localhost/fragments/Dialogs.html", "velno://localhost/fragments/shell.html",
                          "velno://localhost/fragments/../index.html", "velno://localhost/fragments/dialogs.html/"}) {
    EXPECT_EQ(handle_protocol_request(state, request_from_uri("GET", uri)).status, 404) << uri;
  }
}

class Assets : public ::testing::Test {
 protected:
  // This builds a throwaway asset root. It holds a JavaScript file, a binary cmap, a name
  // containing a literal "%20", an upper-case extension, and a file outside pdfjs that can be
  // reached only by escaping. It also holds a FIFO, which a blocking open would wait on for a
  // writer.
  void SetUp() override {
    root_ = fixture::make_temp_dir("assets");
    std::filesystem::create_directories(root_ / "pdfjs" / "cmaps");
    fixture::write_file(root_ / "pdfjs" / "pdf.js", bytes("var pdfjsLib;"));
    fixture::write_file(root_ / "pdfjs" / "cmaps" / "UniJIS-UCS2-H.bcmap", {0x00, 0xE0, 0x01});
    fixture::write_file(root_ / "pdfjs" / "a%20b.txt", bytes("escaped"));
    fixture::write_file(root_ / "pdfjs" / "UPPER.JS", bytes("x"));
    fixture::write_file(root_ / "secret.txt", bytes("outside"));
    ::mkfifo((root_ / "pdfjs" / "pipe.js").c_str(), 0600);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  // Turns text into the byte vector that fixture::write_file takes.
  static std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

  std::filesystem::path root_;
};

TEST_F(Assets, Answers) {
  struct Case {
    std::string_view path;
    std::uint16_t status;
    std::string_view type;
    std::string_view body;
  };
  // "./", backslashes and doubled separators all reach the same file. Any ".." is refused with
  // 400, even "missing/../pdf.js", which would land back inside the root. Absolute,
  // backslash-rooted and drive-letter paths are refused the same way. The folder, a subfolder, a
  // missing file and the FIFO give 404.
  const Case cases[] = {
      {"pdfjs/pdf.js", 200, "text/javascript; charset=utf-8", "var pdfjsLib;"},
      {"pdfjs/./pdf.js", 200, "text/javascript; charset=utf-8", "var pdfjsLib;"},
      {"pdfjs\\pdf.js", 200, "text/javascript; charset=utf-8", "var pdfjsLib;"},
      {"pdfjs//pdf.js", 200, "text/javascript; charset=utf-8", "var pdfjsLib;"},
      {"pdfjs/cmaps/UniJIS-UCS2-H.bcmap", 200, "application/octet-stream", std::string_view("\x00\xE0\x01", 3)},
      {"pdfjs/a%20b.txt", 200, "text/plain; charset=utf-8", "escaped"},  // escapes stay as sent
      {"pdfjs/UPPER.JS", 200, "application/octet-stream", "x"},
      {"pdfjs/", 404, "text/plain; charset=utf-8", "Not Found"},         // the folder itself
      {"pdfjs/cmaps", 404, "text/plain; charset=utf-8", "Not Found"},
      {"pdfjs/missing.js", 404, "text/plain; charset=utf-8", "Not Found"},
      {"pdfjs/pipe.js", 404, "text/plain; charset=utf-8", "Not Found"},  // never waited on
      {"pdfjs/../secret.txt", 400, "text/plain; charset=utf-8", "Bad path"},
      {"pdfjs/cmaps/..\\..\\secret.txt", 400, "text/plain; charset=utf-8", "Bad path"},
      {"pdfjs/missing/../pdf.js", 400, "text/plain; charset=utf-8", "Bad path"},
      {"/etc/passwd", 400, "text/plain; charset=utf-8", "Bad path"},
      {"\\secret.txt", 400, "text/plain; charset=utf-8", "Bad path"},
      {"C:/secret.txt", 400, "text/plain; charset=utf-8", "Bad path"},
  };
  for (const auto& c : cases) {
    const Response response = serve_asset_from(root_, c.path);
    EXPECT_EQ(response.status, c.status) << c.path;
    EXPECT_EQ(response.header("content-type"), c.type) << c.path;
    EXPECT_EQ(body_text(response), c.body) << c.path;
    // A successful answer carries exactly "Content-Type" then "Content-Length" in this
    // capitalisation. Lower-case lookups above still find them, so header() matches names without
    // regard to case.
    if (c.status == 200) {
      EXPECT_EQ(header_names(response), (std::vector<std::string>{"Content-Type", "Content-Length"}));
      EXPECT_EQ(response.header("content-length"), std::to_string(c.body.size())) << c.path;
    }
  }
  // With no asset root, every asset is 404 instead of a path error.
  EXPECT_EQ(serve_asset_from(std::nullopt, "pdfjs/pdf.js").status, 404);
}

TEST(AssetTypes, ByExtension) {
  // Only the final extension counts, so "a.tar.js" is JavaScript. Matching is case-sensitive
  // ("a.Png"). A name that is nothing but an extension, or that has a non-ASCII byte before it,
  // falls back to octet-stream.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"a.css", "text/css; charset=utf-8"}, {"a.html", "text/html; charset=utf-8"},
      {"a.png", "image/png"},               {"a.svg", "image/svg+xml"},
      {"a.ttf", "font/ttf"},                {"a.otf", "font/otf"},
      {"a.tar.js", "text/javascript; charset=utf-8"},
      {"noext", "application/octet-stream"}, {".js", "application/octet-stream"},
      {"a.Png", "application/octet-stream"}, {"a.\xFFjs", "application/octet-stream"},
  };
  for (const auto& [name, type] : cases) EXPECT_EQ(asset_content_type(name), type) << name;
}

}  // namespace
}  // namespace velno
