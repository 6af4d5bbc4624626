#pragma once
// PDF files written by the engine's tests and benchmark themselves.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace velno::fixture {

struct Page {
  float width = 612;
  float height = 792;
  int rotate = 0;
  // The content stream; the font /F1 (Helvetica) is in every page's resources.
  std::string content;
};

// An interactive text field on page `page` with the value `value`, no
// appearance stream (the form asks the viewer to build one).
struct TextField {
  std::size_t page = 0;
  float left = 0, bottom = 0, right = 0, top = 0;
  std::string value;
};

std::vector<std::uint8_t> make_pdf(const std::vector<Page>& pages,
                                   const std::vector<TextField>& fields = {});

// A scanner's kind of page: one page of width_pt × height_pt points showing
// one grey image (one byte a pixel, top row first), stored compressed.
std::vector<std::uint8_t> make_image_pdf(const std::vector<std::uint8_t>& gray, std::uint32_t pixels_wide,
                                         std::uint32_t pixels_high, float width_pt, float height_pt);

// The pages of every document, in order, as one document.
std::vector<std::uint8_t> join_pdfs(const std::vector<std::vector<std::uint8_t>>& documents);
int page_count(const std::vector<std::uint8_t>& pdf);

// Objects 1..n as written (object 1 is the catalog), with a correct xref table.
std::vector<std::uint8_t> pdf_from_objects(const std::vector<std::string>& objects);

// Odd page trees. A root that lists page A, then a chain of `levels` page-tree
// nodes one inside the other, the deepest of them listing page B: PDFium shows
// page A whatever the depth. And one page object listed `times` times.
std::vector<std::uint8_t> deep_page_tree(std::size_t levels);
std::vector<std::uint8_t> page_listed(std::size_t times);

// A scanned document's size without its work: `pages` A4 pages, each
// showing an image of `image_bytes` bytes labelled as a JPEG (random bytes:
// nothing decodes them when pages are turned, counted or copied). Written
// straight into the buffer, so that large ones are quick to make.
std::vector<std::uint8_t> large_image_pdf(std::size_t pages, std::size_t image_bytes);

// `count` empty pages of 100 × 100 points.
std::vector<std::uint8_t> make_blank_pdf(std::size_t count);

// `count` distinct pages of 200 × 300 points sharing one content stream;
// linked, each carries a link (an annotation object of its own) whose
// destination is the next page (/Dest [next /Fit]), the last page's the first.
std::vector<std::uint8_t> pages_sharing_content(std::size_t count);
std::vector<std::uint8_t> linked_pages(std::size_t count);

// One page whose resources reach a chain of `links` objects, each pointing
// at the next: a copy that follows references one frame a link needs a
// deep stack for it.
std::vector<std::uint8_t> object_chain_page(std::size_t links);

enum class Encryption { aes256, aes128, rc4_128 };

// The document protected with the standard security handler.
std::vector<std::uint8_t> encrypt_pdf(const std::vector<std::uint8_t>& pdf,
                                      const std::string& user_password,
                                      const std::string& owner_password, Encryption method);

// Whether the document carries an encryption dictionary (also one that
// opens with the empty password).
bool is_encrypted(const std::vector<std::uint8_t>& pdf);

// The decoded content streams of page `index`, concatenated.
std::string page_content(const std::vector<std::uint8_t>& pdf, std::size_t index);

// A fresh, empty folder below the temporary folder, removed by the caller.
std::filesystem::path make_temp_dir(const std::string& tag);

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> read_file(const std::filesystem::path& path);

}  // namespace velno::fixture
