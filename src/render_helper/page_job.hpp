#pragma once
// The PDFium work of the page server's four PDFium routes: the answer to a
// job (helper_wire/page_job_wire.hpp) computed from the document. It runs in
// the page helper process that serves the browser, and in the process of
// velno-request, the tests and the benchmarks.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <variant>

#include "helper_wire/page_job_wire.hpp"

namespace velno {

// Where the document is read from: bytes in memory, which the caller keeps
// alive and unchanged while the job runs, or a file, opened anew.
using PageJobSource = std::variant<std::span<const std::uint8_t>, std::filesystem::path>;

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
