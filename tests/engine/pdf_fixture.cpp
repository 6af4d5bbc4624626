/*
 * Builds small PDF files in memory for the engine tests, mostly by writing each object as text in
 * a list. pdf_from_objects numbers the list from 1 and adds the header, cross-reference table and
 * trailer, whose /Root is always object 1. Each builder places its catalog, page tree and per-page
 * groups at object numbers worked out by formula, so the references written into one object must
 * agree with that layout. qpdf is used to compress, join and encrypt files, to count pages and to
 * read page contents back, and every qpdf output goes through qpdf_write. Small helpers make
 * temporary folders and read or write whole files.
 */
#include "pdf_fixture.hpp"

#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4
#endif
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>

namespace velno::fixture {
namespace {

// %g gives the shortest form, so 612.0 is written "612" and 0.5 stays "0.5". It keeps at most six
// significant digits, so 123456.7 becomes "123457".
std::string number(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}

// Makes an indirect reference with generation 0; for example, ref(4) is "4 0 R".
std::string ref(std::size_t object) { return std::to_string(object) + " 0 R"; }

}  // namespace

// List entry i becomes object i + 1, and its byte offset is recorded just before it is written.
// Each cross-reference entry is exactly 20 bytes: ten digits of offset, generation 00000, "n", and
// the line end. Entry 0 is the free head, which is why /Size is one more than the number of
// objects.
std::vector<std::uint8_t> pdf_from_objects(const std::vector<std::string>& objects) {
  std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (const std::size_t offset : offsets) {
    // 24 bytes holds the 20-byte entry and its terminating NUL.
    char line[24];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return {out.begin(), out.end()};
}

namespace {

// /Length counts only the data bytes, not the newlines around them. For example, "0 0 1 rg 10 10
// 50 50 re f" gives 25.
std::string stream(const std::string& data) {
  return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// The output goes to memory with a static ID, so the same input produces the same bytes on every
// run. setup runs last, so a caller's settings are applied just before the write. The bytes are
// copied out of qpdf's buffer.
std::vector<std::uint8_t> qpdf_write(QPDF& pdf, const std::function<void(QPDFWriter&)>& setup) {
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  writer.setStaticID(true);
  setup(writer);
  writer.write();
  auto buffer = writer.getBufferSharedPointer();
  return {buffer->getBuffer(), buffer->getBuffer() + buffer->getSize()};
}

}  // namespace

// With 2 pages and 1 field, the pages are objects 4 and 6, their contents are 5 and 7, and the
// field is 8. The list then has 8 entries, and object n is stored at index n - 1, which is where
// the "- 1" in the indexing comes from.
std::vector<std::uint8_t> make_pdf(const std::vector<Page>& pages,
                                   const std::vector<TextField>& fields) {
  // 1 catalog, 2 page tree, 3 Helvetica, then per page: page and content,
  // then per field: the widget.
  const std::size_t first_page = 4;
  const std::size_t first_field = first_page + 2 * pages.size();
  std::vector<std::string> objects(first_field + fields.size() - 1);
  std::string catalog = "<< /Type /Catalog /Pages 2 0 R";
  // The form dictionary is added only when there are fields. /NeedAppearances asks the viewer to
  // draw the fields itself, and /Helv is resolved through /DR to the Helvetica font at object 3.
  if (!fields.empty()) {
    catalog += " /AcroForm << /Fields [";
    for (std::size_t f = 0; f < fields.size(); ++f) catalog += " " + ref(first_field + f);
    catalog += " ] /NeedAppearances true /DA (/Helv 12 Tf 0 g) /DR << /Font << /Helv 3 0 R >> >> >>";
  }
  objects[0] = catalog + " >>";
  std::string kids;
  for (std::size_t p = 0; p < pages.size(); ++p) kids += " " + ref(first_page + 2 * p);
  objects[1] = "<< /Type /Pages /Kids [" + kids + " ] /Count " + std::to_string(pages.size()) + " >>";
  objects[2] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
  for (std::size_t p = 0; p < pages.size(); ++p) {
    const Page& page = pages[p];
    std::string annots;
    // A field is attached to the page whose index equals its page member.
    for (std::size_t f = 0; f < fields.size(); ++f) {
      if (fields[f].page == p) annots += " " + ref(first_field + f);
    }
    // The page's content stream is always the object numbered right after the page.
    std::string dict = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + number(page.width) + " " +
                       number(page.height) + "] /Rotate " + std::to_string(page.rotate) +
                       " /Resources << /Font << /F1 3 0 R >> >> /Contents " +
                       ref(first_page + 2 * p + 1);
    if (!annots.empty()) dict += " /Annots [" + annots + " ]";
    objects[first_page + 2 * p - 1] = dict + " >>";
    objects[first_page + 2 * p] = stream(page.content);
  }
  for (std::size_t f = 0; f < fields.size(); ++f) {
    const TextField& field = fields[f];
    // Fields are named field0, field1 and so on in list order. The value is placed between the
    // parentheses as given, and /Rect is written in left, bottom, right, top order.
    objects[first_field + f - 1] =
        "<< /Type /Annot /Subtype /Widget /FT /Tx /F 4 /T (field" + std::to_string(f) +
        ") /V (" + field.value + ") /DA (/Helv 18 Tf 0 g) /Rect [" + number(field.left) + " " +
        number(field.bottom) + " " + number(field.right) + " " + number(field.top) + "] /P " +
        ref(first_page + 2 * field.page) + " >>";
  }
  return pdf_from_objects(objects);
}

// gray holds one 8-bit byte per pixel, row by row. The content's cm matrix stretches the unit
// square to width_pt by height_pt, so the image fills the whole MediaBox. The plain file is then
// rewritten through qpdf with its streams compressed.
std::vector<std::uint8_t> make_image_pdf(const std::vector<std::uint8_t>& gray, std::uint32_t pixels_wide,
                                         std::uint32_t pixels_high, float width_pt, float height_pt) {
  const std::string image(gray.begin(), gray.end());
  const std::string content = "q " + number(width_pt) + " 0 0 " + number(height_pt) + " 0 0 cm /Im Do Q";
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + number(width_pt) + " " + number(height_pt) +
          "] /Resources << /XObject << /Im 4 0 R >> >> /Contents 5 0 R >>",
      "<< /Type /XObject /Subtype /Image /Width " + std::to_string(pixels_wide) + " /Height " +
          std::to_string(pixels_high) + " /ColorSpace /DeviceGray /BitsPerComponent 8 /Length " +
          std::to_string(image.size()) + " >>\nstream\n" + image + "\nendstream",
      stream(content),
  };
  const std::vector<std::uint8_t> plain = pdf_from_objects(objects);
  QPDF document;
  document.processMemoryFile("fixture", reinterpret_cast<const char*>(plain.data()), plain.size());
  return qpdf_write(document, [](QPDFWriter& writer) { writer.setStreamDataMode(qpdf_s_compress); });
}

// Pages are added in input order at the end of one new document. Every source QPDF is kept in the
// vector until the write, because qpdf reads the stream data of copied pages from their sources at
// write time. unique_ptr keeps each source at a fixed address while the vector grows.
std::vector<std::uint8_t> join_pdfs(const std::vector<std::vector<std::uint8_t>>& documents) {
  std::vector<std::unique_ptr<QPDF>> sources;
  QPDF joined;
  joined.emptyPDF();
  QPDFPageDocumentHelper pages(joined);
  for (const auto& pdf : documents) {
    auto& source = sources.emplace_back(std::make_unique<QPDF>());
    source->processMemoryFile("fixture", reinterpret_cast<const char*>(pdf.data()), pdf.size());
    for (auto& page : QPDFPageDocumentHelper(*source).getAllPages()) pages.addPage(page, false);
  }
  return qpdf_write(joined, [](QPDFWriter&) {});
}

// Throws whatever qpdf throws for a file it cannot open.
int page_count(const std::vector<std::uint8_t>& pdf) {
  QPDF document;
  document.processMemoryFile("fixture", reinterpret_cast<const char*>(pdf.data()), pdf.size());
  return static_cast<int>(QPDFPageDocumentHelper(document).getAllPages().size());
}

// The root holds page A (object 3) and the first chain node (object 5). Node 4 + k holds node 5 +
// k, and the last node holds page B (object 4). For levels 3, the chain runs 5 to 6 to 7 to page
// B, whose parent is 7. Levels must be at least 1 for object 5 to exist.
std::vector<std::uint8_t> deep_page_tree(std::size_t levels) {
  // 1 catalog, 2 the root, 3 page A, 4 page B, then the chain from 5 on.
  const std::string box = " /MediaBox [0 0 200 300] >>";
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
      "<< /Type /Page /Parent 2 0 R" + box,
      "<< /Type /Page /Parent " + std::to_string(4 + levels) + " 0 R" + box,
  };
  for (std::size_t level = 1; level <= levels; ++level) {
    const std::size_t self = 4 + level;
    const std::string kid = level == levels ? "4 0 R" : std::to_string(self + 1) + " 0 R";
    const std::string parent = level == 1 ? "2" : std::to_string(self - 1);
    objects.push_back("<< /Type /Pages /Kids [" + kid + "] /Count 1 /Parent " + parent + " 0 R >>");
  }
  return pdf_from_objects(objects);
}

// The one page object 3 is listed in /Kids times times, and /Count claims that many pages. The
// content stream's length of 25 matches its data.
std::vector<std::uint8_t> page_listed(std::size_t times) {
  std::string kids;
  for (std::size_t i = 0; i < times; ++i) kids += "3 0 R ";
  return pdf_from_objects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(times) + " >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] /Contents 4 0 R >>",
      "<< /Length 25 >>\nstream\n0 0 1 rg 10 10 50 50 re f\nendstream",
  });
}

// The page's resources point to object 4, and each link points to the object after it, ending in
// an empty dictionary. For links 3, the chain is 4 to 5 to 6. A links value of 0 or 1 gives only
// the empty object 4.
std::vector<std::uint8_t> object_chain_page(std::size_t links) {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Chain 4 0 R >> >>",
  };
  objects.reserve(links + 3);
  for (std::size_t link = 1; link < links; ++link) objects.push_back("<< /Next " + ref(4 + link) + " >>");
  objects.push_back("<< >>");
  return pdf_from_objects(objects);
}

// Writes straight into the byte vector instead of going through pdf_from_objects, so the large
// image data is not also built up as a string. Page p is object 3 + 3p, its image 4 + 3p and its
// content 5 + 3p. object() numbers each object by how many offsets have been recorded so far, so
// the catalog is object 1.
std::vector<std::uint8_t> large_image_pdf(std::size_t pages, std::size_t image_bytes) {
  std::vector<std::uint8_t> out;
  // The reserve assumes at most 512 bytes of dictionary text per page and 1024 for the header and
  // trailer. A larger total only costs a reallocation.
  out.reserve(pages * (image_bytes + 512) + 1024);
  const auto put = [&out](const std::string& text) { out.insert(out.end(), text.begin(), text.end()); };
  std::vector<std::size_t> offsets;
  const auto object = [&](const std::string& head) {
    offsets.push_back(out.size());
    put(std::to_string(offsets.size()) + " 0 obj\n" + head);
  };
  put("%PDF-1.7\n");
  object("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
  std::string kids;
  for (std::size_t p = 0; p < pages; ++p) kids += ref(3 + 3 * p) + " ";
  object("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>\nendobj\n");
  const std::string content = "q 595 0 0 842 0 0 cm /Im Do Q";
  // The generator starts from the same state on each call, so a given pages and image_bytes always
  // produce the same file.
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  for (std::size_t p = 0; p < pages; ++p) {
    const std::size_t first = 3 + 3 * p;
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /XObject << /Im " + ref(first + 1) +
           " >> >> /Contents " + ref(first + 2) + " >>\nendobj\n");
    object("<< /Type /XObject /Subtype /Image /Width 2480 /Height 3508 /ColorSpace /DeviceGray "
           "/BitsPerComponent 8 /Filter /DCTDecode /Length " +
           std::to_string(image_bytes) + " >>\nstream\n");
    for (std::size_t i = 0; i < image_bytes; ++i) {
      // One xorshift step with shifts 13, 7 and 17. The low byte of the new state becomes the next
      // image byte.
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      out.push_back(static_cast<std::uint8_t>(state));
    }
    // The image object was opened without endobj, so the stream and the object are closed here,
    // after the raw bytes.
    put("\nendstream\nendobj\n");
    object("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream\nendobj\n");
  }
  const std::size_t xref = out.size();
  put("xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n");
  for (const std::size_t offset : offsets) {
    char line[24];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    put(line);
  }
  put("trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
      std::to_string(xref) + "\n%%EOF\n");
  return out;
}

// Every page is 100 by 100 with no content stream. Page p is object 3 + p, and all pages share
// root 2.
std::vector<std::uint8_t> make_blank_pdf(std::size_t count) {
  std::vector<std::string> objects;
  objects.reserve(count + 2);
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  kids.reserve(count * 10);
  for (std::size_t p = 0; p < count; ++p) kids += " " + ref(3 + p);
  objects.push_back("<< /Type /Pages /Kids [" + kids + " ] /Count " + std::to_string(count) + " >>");
  for (std::size_t p = 0; p < count; ++p) {
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>");
  }
  return pdf_from_objects(objects);
}

namespace {

// Every page draws the same content stream, object 3. Without links, a "null" object fills the
// link's slot so that page p stays at 4 + 2p either way. With links, page p's link goes to the
// next page, and the last one wraps around: for count 3, page 2 links back to object 4.
std::vector<std::uint8_t> shared_content(std::size_t count, bool linked) {
  // 1 catalog, 2 the root, 3 the content; page p at 4 + 2p, its link after it.
  std::vector<std::string> objects;
  objects.reserve(3 + 2 * count);
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  kids.reserve(count * 10);
  for (std::size_t p = 0; p < count; ++p) kids += " " + ref(4 + 2 * p);
  objects.push_back("<< /Type /Pages /Kids [" + kids + " ] /Count " + std::to_string(count) + " >>");
  objects.push_back(stream("0 0 1 rg 10 10 50 50 re f"));
  for (std::size_t p = 0; p < count; ++p) {
    const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] /Contents 3 0 R";
    if (!linked) {
      objects.push_back(page + " >>");
      objects.push_back("null");
      continue;
    }
    objects.push_back(page + " /Annots [" + ref(5 + 2 * p) + "] >>");
    objects.push_back("<< /Type /Annot /Subtype /Link /Rect [10 10 60 60] /Dest [" +
                      ref(4 + 2 * ((p + 1) % count)) + " /Fit] >>");
  }
  return pdf_from_objects(objects);
}

}  // namespace

std::vector<std::uint8_t> pages_sharing_content(std::size_t count) { return shared_content(count, false); }

std::vector<std::uint8_t> linked_pages(std::size_t count) { return shared_content(count, true); }

// The three methods map to qpdf's R6, R4 and R3 encryption. Every permission flag is set to true,
// with full printing. The R4 call's last argument chooses AES over RC4.
std::vector<std::uint8_t> encrypt_pdf(const std::vector<std::uint8_t>& pdf,
                                      const std::string& user_password,
                                      const std::string& owner_password, Encryption method) {
  QPDF document;
  document.processMemoryFile("fixture", reinterpret_cast<const char*>(pdf.data()), pdf.size());
  return qpdf_write(document, [&](QPDFWriter& writer) {
    switch (method) {
      case Encryption::aes256:
        writer.setR6EncryptionParameters(user_password.c_str(), owner_password.c_str(), true, true,
                                         true, true, true, true, qpdf_r3p_full, true);
        break;
      case Encryption::aes128:
        writer.setR4EncryptionParametersInsecure(user_password.c_str(), owner_password.c_str(),
                                                 true, true, true, true, true, true,
                                                 qpdf_r3p_full, true, true);
        break;
      case Encryption::rc4_128:
        writer.setR3EncryptionParametersInsecure(user_password.c_str(), owner_password.c_str(),
                                                 true, true, true, true, true, true,
                                                 qpdf_r3p_full);
        break;
    }
  });
}

// A password error while opening means the file needs a password, so it counts as encrypted. Any
// other qpdf error is rethrown. A file that opens without a password is still checked with
// isEncrypted.
bool is_encrypted(const std::vector<std::uint8_t>& pdf) {
  QPDF document;
  try {
    document.processMemoryFile("fixture", reinterpret_cast<const char*>(pdf.data()), pdf.size());
  } catch (const QPDFExc& e) {
    if (e.getErrorCode() == qpdf_e_password) return true;  // it does not open without its password
    throw;
  }
  return document.isEncrypted();
}

// Joins the decoded data of every content stream of the page, each followed by a newline.
// qpdf_dl_generalized removes general filters such as Flate. An index past the last page throws
// out_of_range.
std::string page_content(const std::vector<std::uint8_t>& pdf, std::size_t index) {
  QPDF document;
  document.processMemoryFile("fixture", reinterpret_cast<const char*>(pdf.data()), pdf.size());
  auto pages = QPDFPageDocumentHelper(document).getAllPages();
  if (index >= pages.size()) throw std::out_of_range("page_content");
  std::string text;
  for (auto& content : pages[index].getPageContents()) {
    auto data = content.getStreamData(qpdf_dl_generalized);
    text.append(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    text += "\n";
  }
  return text;
}

// The folder goes under temp_directory_path(), which follows TMPDIR on POSIX. mkdtemp replaces the
// six Xs with a unique suffix and creates the folder so that only its owner can access it. Failure
// throws instead of returning an empty path.
std::filesystem::path make_temp_dir(const std::string& tag) {
  std::string pattern = (std::filesystem::temp_directory_path() / ("velno-" + tag + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

// Any existing file is truncated. The single stream check after the write also catches a failure
// to open, because a stream that failed to open stays failed.
void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Reads the whole file in binary mode. A file that cannot be opened gives an empty vector, not an
// exception.
std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace velno::fixture
