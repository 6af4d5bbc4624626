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

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "engine/pdfium_instance.hpp"
#include "pdf_fixture.hpp"
#include "render_helper/in_process_pdfium_jobs.hpp"

namespace velno::testing {

void use_pinned_pdfium() { ::setenv("VELNO_PDFIUM_DLL", VELNO_PDFIUM_TEST_FILE, 1); }

PdfiumJobs& in_process_pdfium() {
  static InProcessPdfiumJobs jobs;
  return jobs;
}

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

std::vector<std::uint8_t> marked_pages(std::size_t count,
                                       const std::vector<fixture::TextField>& fields) {
  std::vector<fixture::Page> pages;
  for (std::size_t p = 1; p <= count; ++p) {
    pages.push_back({612, 792, 0, "BT /F1 12 Tf 72 700 Td (" + page_marker(p) + ") Tj ET"});
  }
  return fixture::make_pdf(pages, fields);
}

std::vector<std::uint8_t> pages_reached_from_elsewhere() {
  const std::vector<std::uint8_t> base =
      marked_pages(3, {{1, 72, 600, 300, 640, "FIELD-OF-PAGE-2"}});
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

std::vector<std::uint8_t> form_pages() {
  return fixture::pdf_from_objects({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R 7 0 R] /NeedAppearances true "
      "/DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 3 0 R >> >> >> >>",
      "<< /Type /Pages /Kids [4 0 R 5 0 R] /Count 2 >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [6 0 R 8 0 R] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [9 0 R] >>",
      "<< /FT /Tx /T (name) /V (Alice) /Type /Annot /Subtype /Widget /Rect [72 700 300 720] "
      "/P 4 0 R >>",
      "<< /FT /Tx /T (address) /V (Street 1) /Kids [8 0 R 9 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /Parent 7 0 R /Rect [72 600 300 620] /P 4 0 R >>",
      "<< /Type /Annot /Subtype /Widget /Parent 7 0 R /Rect [72 600 300 620] /P 5 0 R >>",
  });
}

namespace {

std::vector<std::uint8_t> pages_under_root(std::size_t count, const std::string& root_entries) {
  std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>", ""};
  std::string kids;
  for (std::size_t p = 0; p < count; ++p) {
    kids += " " + std::to_string(p + 3) + " 0 R";
    objects.push_back("<< /Type /Page /Parent 2 0 R >>");
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + " ] /Count " + std::to_string(count) + " " +
               root_entries + " >>";
  return fixture::pdf_from_objects(objects);
}

}  // namespace

std::vector<std::uint8_t> pages_without_media_box(std::size_t count) {
  return pages_under_root(count, "");
}

std::vector<std::uint8_t> pages_with_root_media_box(std::size_t count, const std::string& box) {
  return pages_under_root(count, "/MediaBox " + box);
}

FormReport form_report(const std::vector<std::uint8_t>& pdf) {
  TempPdf file(pdf);
  const std::string json = file.path + ".json";
  const std::string warnings = file.path + ".txt";
  // Standard output and standard error apart: the JSON, and the warnings.
  const ToolRun run =
      run_tool({"sh", "-c", "qpdf --json --json-key=acroform \"$1\" >\"$2\" 2>\"$3\"", "sh",
                file.path, json, warnings});
  FormReport report;
  report.exit_code = run.exit_code;
  const std::vector<std::uint8_t> text = fixture::read_file(warnings);
  report.warnings.assign(text.begin(), text.end());
  const std::vector<std::uint8_t> out = fixture::read_file(json);
  const nlohmann::json parsed = nlohmann::json::parse(out.begin(), out.end(), nullptr, false);
  if (parsed.is_discarded() || !parsed.contains("acroform")) return report;
  const nlohmann::json& form = parsed["acroform"];
  report.need_appearances = form.value("needappearances", false);
  for (const nlohmann::json& field : form.value("fields", nlohmann::json::array())) {
    const nlohmann::json value = field.value("value", nlohmann::json());
    report.widgets.push_back(field.value("fullname", "") + " p" +
                             std::to_string(field.value("pageposfrom1", 0)) + " " +
                             (value.is_string() ? value.get<std::string>() : value.dump()));
  }
  return report;
}

bool qpdf_checks(const std::vector<std::uint8_t>& pdf) {
  TempPdf file(pdf);
  return run_tool({"qpdf", "--check", file.path}).exit_code == 0;
}

std::vector<std::string> page_contents(const std::vector<std::uint8_t>& pdf,
                                       const std::string& password) {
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
