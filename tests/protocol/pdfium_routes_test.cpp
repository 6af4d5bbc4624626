// The page server's PDFium routes with the real PDFium library, answered in
// the test's own process and through the page helper process alike.
#include <gtest/gtest.h>
#include <spng.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../engine/pdf_fixture.hpp"
#include "app/protocol/document_source.hpp"
#include "app/protocol/page_server.hpp"
#include "helper_client/page_helpers.hpp"
#include "i18n/i18n.hpp"
#include "render_helper/display_gamma.hpp"
#include "response_text.hpp"
#include "velno_request/pdfium_routes.hpp"

namespace velno {
namespace {

using fixture::make_pdf;

using testing::body_text;
using testing::header_names;

// Decoded PNG pixels, four bytes per pixel in RGBA order, rows one after another with no padding
// between them.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
  // The index widens y to size_t before multiplying. Example: in the 40-wide test image, pixel
  // (35, 20) starts at byte (20 × 40 + 35) × 4 = 3340. There is no bounds check, so callers first
  // confirm that rgba is not empty.
  const std::uint8_t* at(std::uint32_t x, std::uint32_t y) const { return &rgba[(std::size_t{y} * width + x) * 4]; }
};

// Reads the header first so the pixel buffer can be sized to width × height × 4 before decoding.
// If the header cannot be read, the result has width 0, height 0 and no pixels. The spng context
// is freed on every path.
Image decode_png(const Response& response) {
  const auto body = response.body_bytes();
  Image image;
  spng_ctx* ctx = spng_ctx_new(0);
  spng_set_png_buffer(ctx, body.data(), body.size());
  spng_ihdr ihdr{};
  if (spng_get_ihdr(ctx, &ihdr) == 0) {
    image.width = ihdr.width;
    image.height = ihdr.height;
    image.rgba.resize(std::size_t{ihdr.width} * ihdr.height * 4);
    // A decode failure keeps the header's size but empties the pixels, which is why the tests
    // check rgba.empty() before reading any pixel.
    if (spng_decode_image(ctx, image.rgba.data(), image.rgba.size(), SPNG_FMT_RGBA8, 0) != 0) image.rgba.clear();
  }
  spng_ctx_free(ctx);
  return image;
}

// Where the routes' PDFium work runs.
enum class Server { in_process, helper };

// Every test runs twice, once for each Server value. The same state and PageServer answer either
// by direct call or through the helper process, and both must give identical responses.
class PdfiumRoutes : public ::testing::TestWithParam<Server> {
 protected:
  // Runs once before the whole suite. It points PDFium at the bundled library, clears any display
  // gamma inherited from the environment, and starts the page helpers. helpers_ has to exist
  // before any fixture is built, because server_ is initialised from it.
  static void SetUpTestSuite() {
    setenv("VELNO_PDFIUM_DLL", VELNO_SOURCE_DIR "/third_party/pdfium/libpdfium.so", 1);
    unsetenv("VELNO_DISPLAY_GAMMA");
    helpers_ = std::make_shared<PageHelpers>(PageHelperSetup{VELNO_BINARY_DIR "/velnopdf-render"});
  }
  // Drops the suite's handle on the helpers once the last test has finished.
  static void TearDownTestSuite() { helpers_.reset(); }
  void SetUp() override { dir_ = fixture::make_temp_dir("routes"); }
  void TearDown() override {
    std::filesystem::remove_all(dir_);
    // DisplayGamma sets this variable, and clearing it here keeps that setting out of later tests.
    unsetenv("VELNO_DISPLAY_GAMMA");
  }

  // Three pages: letter, A4 turned a quarter, and a small page whose left half is black.
  static std::vector<std::uint8_t> three_pages() {
    // Each entry gives width and height in points, rotation in degrees, and a content stream. The
    // third page's stream fills x 0–100 black (0 0 0 rg) and x 100–200 with 0.5 grey (0.5 g).
    return make_pdf({{612, 792, 0, ""},
                     {595.276f, 841.89f, 90, ""},
                     {200, 100, 0, "0 0 0 rg 0 0 100 100 re f 0.5 g 100 0 100 100 re f"}});
  }

  // Only the path is set. Bytes left in state_->bytes are served in place of the file, as the
  // DocumentInfo test checks.
  void open_file(const std::vector<std::uint8_t>& pdf) {
    fixture::write_file(dir_ / "doc.pdf", pdf);
    state_->path = dir_ / "doc.pdf";
  }

  // The in-process variant answers synchronously. The helper variant hands the request to server_
  // with a callback and waits up to 60 seconds on a promise. On a timeout it records a failure and
  // returns 599, so the test reports an error instead of hanging.
  Response get(const std::string& path_and_query) {
    Request request = request_from_uri("GET", "velno://localhost" + path_and_query);
    if (GetParam() == Server::in_process) return handle_protocol_request(*state_, std::move(request));
    auto answer = std::make_shared<std::promise<Response>>();
    std::future<Response> answered = answer->get_future();
    // The lambda holds its own copy of the shared_ptr, so the promise stays alive if the callback
    // runs after get has given up waiting.
    server_.handle(std::move(request), [answer](Response response) { answer->set_value(std::move(response)); });
    if (answered.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      ADD_FAILURE() << "no answer for " << path_and_query;
      return text_response(599, "no answer");
    }
    return answered.get();
  }

  // An inline static member, so a single helper set serves every test of both parameters.
  static inline std::shared_ptr<PageHelpers> helpers_;
  std::filesystem::path dir_;
  // A fresh state is created for each test. server_ holds the same pointer, so a test's direct
  // edits to state_ are what the server sees. server_ is declared after state_ and helpers_, which
  // it needs already built.
  SharedDocumentState state_ = std::make_shared<DocumentState>();
  PageServer server_{state_, helpers_};
};

// The name generator yields the test-name suffixes InProcess and Helper.
INSTANTIATE_TEST_SUITE_P(Servers, PdfiumRoutes, ::testing::Values(Server::in_process, Server::helper),
                         [](const ::testing::TestParamInfo<Server>& server) {
                           return std::string(server.param == Server::in_process ? "InProcess" : "Helper");
                         });

// Besides the values, the test checks the order of the headers. A content-length of 17 matches the
// 17 characters of {"total_pages":3}.
TEST_P(PdfiumRoutes, DocumentInfo) {
  open_file(three_pages());
  const Response response = get("/pdfium/doc.json");
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(header_names(response), (std::vector<std::string>{"content-type", "Cache-Control", "content-length"}));
  EXPECT_EQ(response.header("content-type"), "application/json; charset=utf-8");
  EXPECT_EQ(response.header("Cache-Control"), "no-store");
  EXPECT_EQ(body_text(response), "{\"total_pages\":3}");
  EXPECT_EQ(response.header("content-length"), "17");

  // The edited bytes in memory are served in place of the file.
  state_->bytes = make_pdf({{612, 792, 0, ""}});
  EXPECT_EQ(body_text(get("/pdfium/doc.json")), "{\"total_pages\":1}");
}

TEST_P(PdfiumRoutes, PageInfo) {
  open_file(three_pages());
  // %2B decodes to a plus sign, so page 2 is read, and the _ cache key is ignored. With
  // page=x&page=3, the first value that parses wins. For page 99, the last page's size is returned
  // while 99 is echoed back. Page 2's 90° rotation swaps its 595.276 × 841.89 size. Its values
  // print as the float widened to double.
  const std::pair<std::string, std::string> cases[] = {
      {"page=1", R"({"height_pt":792.0,"page":1,"rotate_deg":0,"total_pages":3,"width_pt":612.0})"},
      {"page=%2B2&_=17",
       R"({"height_pt":595.2760009765625,"page":2,"rotate_deg":90,"total_pages":3,"width_pt":841.8900146484375})"},
      {"page=x&page=3", R"({"height_pt":100.0,"page":3,"rotate_deg":0,"total_pages":3,"width_pt":200.0})"},
      {"page=99", R"({"height_pt":100.0,"page":99,"rotate_deg":0,"total_pages":3,"width_pt":200.0})"},
  };
  for (const auto& [query, body] : cases) {
    const Response response = get("/pdfium/page.json?" + query);
    EXPECT_EQ(response.status, 200) << query;
    EXPECT_EQ(body_text(response), body) << query;
    EXPECT_EQ(header_names(response), (std::vector<std::string>{"content-type", "Cache-Control", "content-length"}));
  }
}

// Pages past the 65,535 that page numbers reach are never answered with
// another page; every answer that counts pages says how many the file has.
TEST_P(PdfiumRoutes, ADocumentPastThePageLimit) {
  // The PDF has 70,000 blank pages of 100 × 100 points, more than the 65,535 that page numbers can
  // reach.
  open_file(fixture::make_blank_pdf(70'000));
  struct Case {
    std::string query;
    int status;
    std::string body;  // empty: an image
  };
  // 4000000000 still fits in an unsigned 32-bit number, so it is refused as beyond the limit (404)
  // rather than as a bad query (400). A page past 65,535 gets the same 404 even though the file
  // holds it.
  const Case cases[] = {
      {"/pdfium/doc.json", 200, R"({"total_pages":65535})"},
      {"/pdfium/page.json?page=65535",
       200, R"({"height_pt":100.0,"page":65535,"rotate_deg":0,"total_pages":65535,"width_pt":100.0})"},
      {"/pdfium/page.fit.png?page=65535&vw=100&vh=100", 200, ""},
      {"/pdfium/page.json?page=65536", 404, R"({"error":"page_beyond_limit"})"},
      {"/pdfium/page.json?page=70000", 404, R"({"error":"page_beyond_limit"})"},
      {"/pdfium/page.png?page=70000&w=10&h=10", 404, "page beyond limit"},
      {"/pdfium/page.fit.png?page=4000000000", 404, "page beyond limit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const Response response = get(c.query);
    EXPECT_EQ(response.status, c.status);
    // Only the image case has an empty expected body. For it, the test checks the shown-pages
    // header instead of the body.
    if (!c.body.empty()) {
      EXPECT_EQ(body_text(response), c.body);
    } else if (c.status == 200) {
      EXPECT_EQ(response.header("X-Velno-Total-Pages"), "65535");
    }
    // Every answer, refusals included, reports the file's full page count.
    EXPECT_EQ(response.header("X-Velno-File-Pages"), "70000");
  }
  // The count kept is the file's, past the pages that can be shown.
  EXPECT_EQ(known_page_count(*state_), 70000u);
}

// Every answer from an opened document leaves its page count in the state,
// for the version it was read from (the image routes' answers carry none).
TEST_P(PdfiumRoutes, ThePageCountReadStaysWithTheVersionItWasReadFrom) {
  open_file(three_pages());
  // An image route records the count even though its answer carries no count header.
  EXPECT_EQ(get("/pdfium/page.png?page=1&w=10&h=10").status, 200);
  EXPECT_EQ(known_page_count(*state_), 3u);
  ++state_->edits;  // an edit: the count read before is no longer the document's
  EXPECT_EQ(known_page_count(*state_), std::nullopt);
  state_->bytes = make_pdf({{612, 792, 0, ""}});
  // Page 9 of a one-page document is still answered with 200, as in PageInfo, and that answer
  // records the new count of 1.
  EXPECT_EQ(get("/pdfium/page.json?page=9").status, 200);
  EXPECT_EQ(known_page_count(*state_), 1u);
  // A count read from an older version is not kept.
  record_page_count(*state_, state_->edits - 1, 7);
  EXPECT_EQ(known_page_count(*state_), 1u);
  // Without a document opened there is no count.
  ++state_->edits;
  state_->bytes = std::vector<std::uint8_t>{'n', 'o', 't'};
  // The bytes are not a PDF, so the answer is 500. The count stays absent for this version.
  EXPECT_EQ(get("/pdfium/page.json?page=1").status, 500);
  EXPECT_EQ(known_page_count(*state_), std::nullopt);
}

TEST_P(PdfiumRoutes, RequestsRefusedBeforeTheDocument) {
  // No document is open: these answers come from the query alone.
  struct Case {
    std::string path;
    std::uint16_t status;
    std::string type;
    std::string body;
  };
  // The size check fails when w × h exceeds 8000 × 5000 = 40,000,000 pixels, so 8001 × 5000 is too
  // large. Even a product as large as 4294967295² is refused, not wrapped around. Each refusal
  // carries only a content-type header.
  const Case cases[] = {
      {"/pdfium/page.json", 400, "application/json; charset=utf-8", R"({"error":"missing_page"})"},
      {"/pdfium/page.json?page=0", 400, "application/json; charset=utf-8", R"({"error":"missing_page"})"},
      {"/pdfium/page.json?page=abc", 400, "application/json; charset=utf-8", R"({"error":"missing_page"})"},
      {"/pdfium/page.png?page=0", 400, "text/plain; charset=utf-8", "missing page"},
      {"/pdfium/page.fit.png?page=abc", 400, "text/plain; charset=utf-8", "missing page"},
      {"/pdfium/page.png?page=1&w=8001&h=5000", 400, "text/plain; charset=utf-8", "too large"},
      {"/pdfium/page.png?page=1&w=4294967295&h=4294967295", 400, "text/plain; charset=utf-8", "too large"},
      // Exactly the pixel budget passes the size check and reaches the document.
      {"/pdfium/page.png?page=1&w=8000&h=5000", 404, "text/plain; charset=utf-8", "No PDF loaded"},
      {"/pdfium/doc.json", 404, "text/plain; charset=utf-8", "No PDF loaded"},
      {"/pdfium/page.json?page=1", 404, "text/plain; charset=utf-8", "No PDF loaded"},
      {"/pdfium/page.fit.png?page=1", 404, "text/plain; charset=utf-8", "No PDF loaded"},
  };
  state_->path = dir_ / "deleted.pdf";  // a path whose file is gone counts as no document
  for (const auto& c : cases) {
    const Response response = get(c.path);
    EXPECT_EQ(response.status, c.status) << c.path;
    // Refusals carry neither Cache-Control nor content-length.
    EXPECT_EQ(header_names(response), std::vector<std::string>{"content-type"}) << c.path;
    EXPECT_EQ(response.header("content-type"), c.type) << c.path;
    EXPECT_EQ(body_text(response), c.body) << c.path;
  }
}

TEST_P(PdfiumRoutes, PageImageOfAGivenSize) {
  open_file(three_pages());
  // Without w and h, the image comes out 1 × 1.
  const Response tiny = get("/pdfium/page.png?page=1");
  ASSERT_EQ(tiny.status, 200) << body_text(tiny);
  EXPECT_EQ(header_names(tiny), (std::vector<std::string>{"content-type", "Cache-Control", "content-length"}));
  EXPECT_EQ(tiny.header("content-type"), "image/png");
  const Image one = decode_png(tiny);
  EXPECT_EQ(one.width, 1u);
  EXPECT_EQ(one.height, 1u);

  // The 200 × 100 page stretched to 40 × 40: left half black, right half grey.
  const Image image = decode_png(get("/pdfium/page.png?page=3&w=40&h=40"));
  ASSERT_EQ(image.width, 40u);
  ASSERT_EQ(image.height, 40u);
  ASSERT_FALSE(image.rgba.empty());
  // The 200-point page maps onto 40 pixels, so the black half covers columns 0–19 and grey covers
  // 20–39. Row 20 lies mid-height.
  const std::uint8_t* black = image.at(5, 20);
  const std::uint8_t* grey = image.at(35, 20);
  EXPECT_EQ(std::vector<int>(black, black + 4), (std::vector<int>{0, 0, 0, 255}));
  // 0.5 grey is about 128 of 255, and a tolerance of 2 allows for rounding in rasterising.
  EXPECT_NEAR(grey[0], 128, 2);
  EXPECT_EQ(grey[3], 255);
}

TEST_P(PdfiumRoutes, FittedImageAndItsHeaders) {
  open_file(three_pages());
  // A 612 × 792 page fitted into 800 × 1000 is limited by height (1000 / 792 is less than 800 /
  // 612). Its CSS width is then 612 × 1000 / 792 ≈ 772.7, given as 772. The PNG is the CSS size
  // times dpr 1.5, giving 772 × 1.5 = 1158 by 1000 × 1.5 = 1500.
  const Response response = get("/pdfium/page.fit.png?page=1&vw=800&vh=1000&zoom=1&dpr=1.5&_=3");
  ASSERT_EQ(response.status, 200) << body_text(response);
  EXPECT_EQ(header_names(response),
            (std::vector<std::string>{"content-type", "Cache-Control", "X-Velno-Total-Pages", "X-Velno-Width-Pt",
                                      "X-Velno-Height-Pt", "X-Velno-Css-Width", "X-Velno-Css-Height",
                                      "content-length"}));
  EXPECT_EQ(response.header("X-Velno-Total-Pages"), "3");
  EXPECT_EQ(response.header("X-Velno-Width-Pt"), "612");
  EXPECT_EQ(response.header("X-Velno-Height-Pt"), "792");
  EXPECT_EQ(response.header("X-Velno-Css-Width"), "772");
  EXPECT_EQ(response.header("X-Velno-Css-Height"), "1000");
  EXPECT_EQ(response.header("content-length"), std::to_string(response.body_bytes().size()));
  const Image image = decode_png(response);
  EXPECT_EQ(image.width, 1158u);
  EXPECT_EQ(image.height, 1500u);

  const Response turned = get("/pdfium/page.fit.png?page=2");
  // The rotated page reports its width and height in points already swapped, printed without
  // trailing zeros.
  EXPECT_EQ(turned.header("X-Velno-Width-Pt"), "841.89");
  EXPECT_EQ(turned.header("X-Velno-Height-Pt"), "595.276");
  // vw and vh absent count as 1 CSS pixel: the smallest scale applies.
  EXPECT_EQ(turned.header("X-Velno-Css-Width"), "280");
}

TEST_P(PdfiumRoutes, DisplayGamma) {
  open_file(three_pages());
  // Returns the red value of a pixel in the grey half, or -1 if the PNG did not decode.
  const auto grey_of = [&](const std::string& query) {
    const Image image = decode_png(get("/pdfium/page.png?page=3&w=40&h=40" + query));
    return image.rgba.empty() ? -1 : int{image.at(35, 20)[0]};
  };
  const int plain = grey_of("");
  ASSERT_GT(plain, 100);
  ASSERT_LT(plain, 160);
  // The expected corrected value is the plain value looked up in a 2.2 gamma table.
  const int corrected = int{build_gamma_lut(2.2f)[static_cast<std::size_t>(plain)]};
  // A gamma within a hair of 1 and a NaN gamma both leave pixels unchanged. A gamma of 50 gives
  // the same result as 10.
  EXPECT_EQ(grey_of("&gamma=1.0004"), plain);
  EXPECT_EQ(grey_of("&gamma=nan"), plain);
  EXPECT_EQ(grey_of("&gamma=2.2"), corrected);
  EXPECT_EQ(grey_of("&gamma=50"), int{build_gamma_lut(10.0f)[static_cast<std::size_t>(plain)]});
  setenv("VELNO_DISPLAY_GAMMA", "2.2", 1);
  EXPECT_EQ(grey_of(""), corrected);
  EXPECT_EQ(grey_of("&gamma=1"), plain);  // the request wins over the environment
  // A value that does not fully parse as a number leaves the environment's gamma unused.
  setenv("VELNO_DISPLAY_GAMMA", "2.2x", 1);
  EXPECT_EQ(grey_of(""), plain);
}

TEST_P(PdfiumRoutes, ProtectedDocument) {
  // The user password is "secret". "marked" stands for state_->password_required being set before
  // the requests.
  const auto protected_pdf = fixture::encrypt_pdf(three_pages(), "secret", "owner-secret", fixture::Encryption::aes256);
  struct Case {
    const char* name;
    bool marked;
    std::optional<std::string> password;
    std::uint16_t status;
    std::string json;   // body of page.json
    std::string image;  // body of page.png
  };
  const Case cases[] = {
      {"not yet marked, no password", false, std::nullopt, 401, R"({"error":"password_required"})", "password required"},
      {"marked, no password", true, std::nullopt, 401, R"({"error":"password_required"})", "password required"},
      {"marked, empty password", true, std::string(), 401, R"({"error":"password_required"})",
       "password required"},
      // Blanks alone are a password, here a wrong one.
      {"marked, blank password", true, std::string(" \xE3\x80\x80"), 401, R"({"error":"password_incorrect"})",
       "password incorrect"},
      {"wrong password", true, std::string("wrong"), 401, R"({"error":"password_incorrect"})", "password incorrect"},
      {"wrong, not marked", false, std::string("wrong"), 401, R"({"error":"password_incorrect"})",
       "password incorrect"},
      {"password with U+0000", true, std::string("secret\0", 7), 401, R"({"error":"password_incorrect"})",
       "password incorrect"},
      {"right password", true, std::string("secret"), 200, "", ""},
  };
  for (const auto& c : cases) {
    for (const bool in_memory : {false, true}) {
      // Both sources are cleared first. Otherwise bytes left from an in-memory run would be served
      // in place of the file in the next run.
      state_->bytes.reset();
      state_->path.reset();
      if (in_memory) {
        state_->bytes = protected_pdf;
      } else {
        open_file(protected_pdf);
      }
      state_->password_required = c.marked;
      state_->password = c.password;
      // Each run starts with the document not yet read as a PDF. The expectations below show which
      // outcomes clear this flag.
      state_->opening = true;
      const Response json = get("/pdfium/page.json?page=1");
      const Response image = get("/pdfium/page.png?page=1&w=10&h=10");
      const Response count = get("/pdfium/doc.json");
      EXPECT_EQ(json.status, c.status) << c.name;
      EXPECT_EQ(image.status, c.status) << c.name;
      EXPECT_EQ(count.status, c.status) << c.name;
      if (c.status == 401) {
        EXPECT_EQ(body_text(json), c.json) << c.name;
        EXPECT_EQ(body_text(count), c.json) << c.name;
        EXPECT_EQ(body_text(image), c.image) << c.name;
        // JSON refusals carry a content-length that matches the body. Image refusals carry only
        // content-type.
        EXPECT_EQ(header_names(json), (std::vector<std::string>{"content-type", "content-length"}));
        EXPECT_EQ(json.header("content-length"), std::to_string(c.json.size()));
        EXPECT_EQ(header_names(image), std::vector<std::string>{"content-type"});
        // This holds even in the unmarked cases, so after any 401 the password check is on.
        EXPECT_TRUE(state_->password_required) << c.name;  // later requests stop at the check
        EXPECT_TRUE(state_->opening) << c.name;  // not read as a PDF yet
      } else {
        EXPECT_EQ(body_text(count), "{\"total_pages\":3}");
        EXPECT_FALSE(state_->opening) << c.name;
      }
    }
  }
}

TEST_P(PdfiumRoutes, EmptyAndDamagedDocuments) {
  // A PDF with no pages: it counts 0, and any page request gets 404 with "no pages".
  open_file(make_pdf({}));
  const Response count = get("/pdfium/doc.json");
  EXPECT_EQ(count.status, 200);
  EXPECT_EQ(body_text(count), "{\"total_pages\":0}");
  const Response info = get("/pdfium/page.json?page=1");
  EXPECT_EQ(info.status, 404);
  EXPECT_EQ(body_text(info), R"({"error":"no_pages"})");
  // The no-pages refusal carries only content-type.
  EXPECT_EQ(header_names(info), std::vector<std::string>{"content-type"});
  const Response image = get("/pdfium/page.fit.png?page=1");
  EXPECT_EQ(image.status, 404);
  EXPECT_EQ(body_text(image), "no pages");

  state_->bytes = std::vector<std::uint8_t>{'n', 'o', 't', ' ', 'a', ' ', 'P', 'D', 'F'};
  state_->opening = true;
  // The current language is saved so it can be restored after the loop and later tests keep it.
  const std::string language = current_language();
  // What failed and why, in the language; PDFium's code only on standard error.
  const std::pair<const char*, const char*> cases[] = {
      {"ja", "PDF読み込みに失敗しました: PDFではないか、ファイルが壊れています。"},
      {"en", "Failed to read PDF: The file is not a PDF or is damaged."}};
  for (const auto& [code, text] : cases) {
    ASSERT_TRUE(set_language(code));
    const Response damaged = get("/pdfium/page.png?page=1");
    EXPECT_EQ(damaged.status, 500);
    EXPECT_EQ(header_names(damaged), std::vector<std::string>{"content-type"});
    EXPECT_EQ(damaged.header("content-type"), "text/plain; charset=utf-8");
    // The whole message follows the language that was set, while the status and headers stay the
    // same.
    EXPECT_EQ(body_text(damaged), text);
  }
  set_language(language);
  // A damaged file does not turn on the password check.
  EXPECT_FALSE(state_->password_required);
  EXPECT_TRUE(state_->opening);  // never read as a PDF
}

}  // namespace
}  // namespace velno
