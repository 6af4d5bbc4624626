#pragma once
// The PDFium work of the page server's four PDFium routes as plain values:
// what a request asks for, read from its query before the document is looked
// at, and the answer computed from the document. The same work runs in the
// program's own process (velno-request, the tests) and in the page helper
// process that serves the browser.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "base/http_message.hpp"
#include "base/message.hpp"

namespace velno {

enum class PageRoute : std::uint8_t { doc_info, page_info, page_png, page_fit_png };

struct PageJob {
  PageRoute route = PageRoute::doc_info;
  std::uint32_t page = 1;  // 1-based, never 0
  // page.png: the image size.
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  // page.fit.png: the free area (each at least 1), zoom and device pixel ratio.
  float view_width = 1;
  float view_height = 1;
  float zoom = 1;
  float dpr = 1;
  // The display gamma chosen for the request (image routes).
  float gamma = 1;
  // From the document source's snapshot.
  bool password_required = false;
  std::optional<std::string> password;  // exactly as stored
  // The language of the failure texts, "ja" or "en".
  std::string language = "ja";

  bool operator==(const PageJob&) const = default;
};

// Where the document is read from: bytes in memory, which the caller keeps
// alive and unchanged while the job runs, or a file, opened anew.
using PageJobSource = std::variant<std::span<const std::uint8_t>, std::filesystem::path>;

struct PageJobAnswer {
  Response response;
  // The document did not open for want of the right password: the caller
  // records that it needs one (mark_password_required).
  bool password_problem = false;
  // The pages the document's file has (also past those that can be shown)
  // when it opened; 0 when it did not.
  std::uint32_t page_count = 0;
};

// The message `key` with `detail` as its {detail}.
Message failure_with(std::string key, Message detail);

// Status 500 with the message worded in the current language, its details
// written to standard error.
Response text_error_response(const Message& message);

// The route of a path, when it is one of the four PDFium routes.
std::optional<PageRoute> pdfium_route(std::string_view path);

// The job a request to `route` asks for (the snapshot's fields and the
// language still unset), or the route's answer when its query alone refuses
// it: a missing page, an image over the pixel budget.
std::variant<PageJob, Response> read_page_job(PageRoute route, const Request& request);

// The 401 answer given without loading PDFium when the document needs a
// password and none is cached; none otherwise.
std::optional<Response> refuse_without_password(const PageJob& job);

// Loads PDFium, opens the document, does the route's work and releases
// everything before it answers.
PageJobAnswer run_page_job(const PageJob& job, const PageJobSource& source);

// One version of a job's document: the file it is read from (device and
// inode, size, the times of its last change). Two jobs whose documents agree
// in all of these read the same bytes; a file written again differs.
struct PageDocumentIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;

  bool operator==(const PageDocumentIdentity&) const = default;
};

// The identity of the file open as `fd`, or at `path` (none when it cannot be
// read, or is not a regular file: such a job keeps nothing).
std::optional<PageDocumentIdentity> page_document_identity(int fd);
std::optional<PageDocumentIdentity> page_document_identity(const std::filesystem::path& path);

// The document a page helper keeps open from one page job to the next, with
// PDFium loaded for it: the next page then only loads its page, instead of
// starting PDFium, opening the document and walking its page tree to the page
// again (tens of milliseconds on a long manual, on every request). While it
// keeps a document it holds PDFium, so other PDFium work in the process comes
// after release().
class KeptPageDocument {
 public:
  KeptPageDocument();
  KeptPageDocument(KeptPageDocument&&) noexcept;
  KeptPageDocument& operator=(KeptPageDocument&&) noexcept;
  ~KeptPageDocument();

  bool empty() const { return kept_ == nullptr; }
  void release() noexcept;

 private:
  friend PageJobAnswer run_page_job(const PageJob&, const PageJobSource&, const PageDocumentIdentity&,
                                    std::shared_ptr<const void>, KeptPageDocument&);
  struct Kept;
  std::unique_ptr<Kept> kept_;
};

// The same work on the document kept when it is the job's (the same identity
// and password), else on the job's document opened and then kept in its
// place, with `holder` (what keeps the bytes of a source in memory readable)
// kept beside it. A document that does not open is not kept.
PageJobAnswer run_page_job(const PageJob& job, const PageJobSource& source, const PageDocumentIdentity& identity,
                           std::shared_ptr<const void> holder, KeptPageDocument& kept);

}  // namespace velno
