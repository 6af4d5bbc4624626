#include "document_support.hpp"

#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4
#endif
#include <sys/wait.h>
#include <unistd.h>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "engine/pdfium_instance.hpp"
#include "pdf_fixture.hpp"

namespace velno::testing {

void use_pinned_pdfium() { ::setenv("VELNO_PDFIUM_DLL", VELNO_PDFIUM_TEST_FILE, 1); }

ToolRun run_tool(const std::vector<std::string>& argv) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    ::dup2(pipe_fds[1], 1);
    ::dup2(pipe_fds[1], 2);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  ToolRun run;
  char buffer[4096];
  ssize_t got = 0;
  while ((got = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0)
    run.output.append(buffer, static_cast<std::size_t>(got));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::vector<int> page_rotations(const std::vector<std::uint8_t>& pdf, const std::string& password) {
  QPDF document;
  document.setSuppressWarnings(true);
  document.processMemoryFile("test", reinterpret_cast<const char*>(pdf.data()), pdf.size(),
                             password.c_str());
  std::vector<int> rotations;
  for (auto& page : QPDFPageDocumentHelper(document).getAllPages()) {
    QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
    rotations.push_back(rotate.isInteger() ? rotate.getIntValueAsInt() : 0);
  }
  return rotations;
}

std::string page_marker(std::size_t page) { return "MARKER-PAGE-" + std::to_string(page); }

std::vector<std::uint8_t> marked_pages(std::size_t count, const std::vector<fixture::TextField>& fields) {
  std::vector<fixture::Page> pages;
  for (std::size_t p = 1; p <= count; ++p) {
    pages.push_back({612, 792, 0, "BT /F1 12 Tf 72 700 Td (" + page_marker(p) + ") Tj ET"});
  }
  return fixture::make_pdf(pages, fields);
}

std::vector<std::uint8_t> pages_reached_from_elsewhere() {
  const std::vector<std::uint8_t> base = marked_pages(3, {{1, 72, 600, 300, 640, "FIELD-OF-PAGE-2"}});
  QPDF pdf;
  pdf.processMemoryFile("test", reinterpret_cast<const char*>(base.data()), base.size());
  QPDFObjectHandle root = pdf.getRoot();
  QPDFObjectHandle page2 = QPDFPageDocumentHelper(pdf).getAllPages()[1].getObjectHandle();
  auto dest = [&] {
    QPDFObjectHandle d = QPDFObjectHandle::newArray();
    d.appendItem(page2);
    d.appendItem(QPDFObjectHandle::newName("/Fit"));
    return d;
  };
  QPDFObjectHandle outlines =
      pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Outlines /Count 1 >>"));
  QPDFObjectHandle item =
      pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Title (To page 2) >>"));
  item.replaceKey("/Parent", outlines);
  item.replaceKey("/Dest", dest());
  outlines.replaceKey("/First", item);
  outlines.replaceKey("/Last", item);
  root.replaceKey("/Outlines", outlines);
  QPDFObjectHandle link = pdf.makeIndirectObject(
      QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Link /Rect [0 0 100 100] >>"));
  link.replaceKey("/Dest", dest());
  QPDFObjectHandle annots = QPDFObjectHandle::newArray();
  annots.appendItem(link);
  QPDFPageDocumentHelper(pdf).getAllPages()[0].getObjectHandle().replaceKey("/Annots", annots);
  QPDFObjectHandle names = QPDFObjectHandle::newArray();
  names.appendItem(QPDFObjectHandle::newString("two"));
  names.appendItem(dest());
  QPDFObjectHandle dests = QPDFObjectHandle::newDictionary();
  dests.replaceKey("/Names", names);
  QPDFObjectHandle name_tree = QPDFObjectHandle::newDictionary();
  name_tree.replaceKey("/Dests", dests);
  root.replaceKey("/Names", name_tree);
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  writer.write();
  auto buffer = writer.getBufferSharedPointer();
  return {buffer->getBuffer(), buffer->getBuffer() + buffer->getSize()};
}

bool qpdf_checks(const std::vector<std::uint8_t>& pdf) {
  TempPdf file(pdf);
  return run_tool({"qpdf", "--check", file.path}).exit_code == 0;
}

std::vector<std::string> page_contents(const std::vector<std::uint8_t>& pdf, const std::string& password) {
  QPDF document;
  document.setSuppressWarnings(true);
  document.processMemoryFile("test", reinterpret_cast<const char*>(pdf.data()), pdf.size(),
                             password.c_str());
  std::vector<std::string> contents;
  for (auto& page : QPDFPageDocumentHelper(document).getAllPages()) {
    std::string text;
    for (auto& stream : page.getPageContents()) {
      auto data = stream.getStreamData(qpdf_dl_generalized);
      text.append(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    }
    contents.push_back(std::move(text));
  }
  return contents;
}

std::string all_objects_text(const std::vector<std::uint8_t>& pdf) {
  QPDF document;
  document.setSuppressWarnings(true);
  document.processMemoryFile("test", reinterpret_cast<const char*>(pdf.data()), pdf.size());
  std::string text;
  for (QPDFObjectHandle object : document.getAllObjects()) {
    if (object.isStream()) {
      text += object.getDict().unparseResolved();
      auto data = object.getStreamData(qpdf_dl_generalized);
      text.append(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    } else {
      text += object.unparseResolved();
    }
    text += "\n";
  }
  return text;
}

bool pdfium_opens(const std::vector<std::uint8_t>& pdf,
                  const std::optional<std::string>& password) {
  use_pinned_pdfium();
  auto pdfium = load_pdfium_bindings();
  if (!pdfium) throw std::runtime_error(pdfium.error());
  return pdfium->open_document_from_bytes(pdf, password).has_value();
}

TempPdf::TempPdf(const std::vector<std::uint8_t>& pdf)
    : dir_(fixture::make_temp_dir("doc").string()) {
  path = dir_ + "/doc.pdf";
  fixture::write_file(path, pdf);
}

TempPdf::~TempPdf() { std::filesystem::remove_all(dir_); }

}  // namespace velno::testing
