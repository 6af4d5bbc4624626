/*
 * Builds small test documents and files. make_pdf writes a complete PDF by hand: a catalog, a page
 * tree, then a page object and a content stream per page, followed by a cross-reference table
 * holding each object's byte offset. encrypt_pdf rewrites such a document with the qpdf library
 * using revision 6 encryption and the given user password, entirely in memory. make_temp_dir and
 * write_file place the results on disk for tests that need paths.
 */
#include "pdf_fixture.hpp"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <random>
#include <stdexcept>

namespace velno::testing {
namespace {

// The shortest decimal that reads back to the same float.
std::string number(float value) {
  char buffer[64];
  // std::to_chars with fixed format and no precision gives the shortest round-tripping digits
  // without an exponent; 64 bytes holds any float written this way.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  return {buffer, result.ptr};
}

}  // namespace

std::vector<std::uint8_t> make_pdf(const std::vector<FixturePage>& pages) {
  std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  std::vector<std::size_t> offsets;
  // Objects are numbered in the order they are written: after push_back, offsets.size() is the new
  // object's number, and its entry holds the byte where "N 0 obj" starts.
  const auto object = [&](const std::string& body) {
    offsets.push_back(out.size());
    out += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
  };
  // 1 catalog, 2 page tree, then a page and its content for each page.
  std::string kids;
  // Page i is object 3 + 2i and its content is 4 + 2i; with two pages the kids are "3 0 R 5 0 R"
  // and the contents are objects 4 and 6.
  for (std::size_t i = 0; i < pages.size(); ++i) kids += std::to_string(3 + 2 * i) + " 0 R ";
  object("<< /Type /Catalog /Pages 2 0 R >>");
  object("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const FixturePage& page = pages[i];
    const std::string box = "[0 0 " + number(page.width) + " " + number(page.height) + "]";
    object("<< /Type /Page /Parent 2 0 R /MediaBox " + box + " /Rotate " +
           std::to_string(page.rotate) + " /Contents " + std::to_string(4 + 2 * i) + " 0 R >>");
    // The /Length is the content's exact byte count, which does not include the newline written
    // before "endstream".
    object("<< /Length " + std::to_string(page.content.size()) + " >>\nstream\n" + page.content +
           "\nendstream");
  }
  const std::size_t xref = out.size();
  // The table starts at object 0, the free entry, so it has one more entry than there are objects,
  // and the same count goes into /Size.
  out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
  for (const std::size_t offset : offsets) {
    char line[24];
    // Each entry is 20 bytes: a 10-digit offset, a generation, the letter n and a two-byte line
    // end.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return {out.begin(), out.end()};
}

std::vector<std::uint8_t> encrypt_pdf(const std::vector<std::uint8_t>& pdf, const std::string& user_password) {
  QPDF document;
  document.processMemoryFile("fixture.pdf", reinterpret_cast<const char*>(pdf.data()), pdf.size());
  QPDFWriter writer(document);
  // Writing to memory makes getBufferSharedPointer return the whole encrypted file after write().
  writer.setOutputMemory();
  writer.setR6EncryptionParameters(user_password.c_str(), "owner-secret", true, true, true, true, true,
                                   true, qpdf_r3p_full, true);
  writer.write();
  const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
  return {buffer->getBuffer(), buffer->getBuffer() + buffer->getSize()};
}

std::filesystem::path make_temp_dir(const std::string& tag) {
  std::random_device random;
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("velno-" + tag + "-" + std::to_string(random()));
  // Removing first clears any leftover folder with the same random name, so the folder returned is
  // empty.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A file that cannot be opened also leaves the stream failed, so that case throws the same
  // error.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace velno::testing
