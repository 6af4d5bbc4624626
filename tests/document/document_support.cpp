/*
 * Shared helpers for the document tests: they build PDFs with chosen structures (marked pages,
 * forms, outlines and links, page labels, media boxes inherited from the page tree), run the qpdf
 * and poppler tools in a child process and capture their output, and read results back through
 * qpdf's library or its JSON report. TempPdf writes bytes into a fresh temporary directory that
 * its destructor removes whole, so the tool helpers can hand a tool a path and leave its output
 * files beside it. PDFium is loaded from a pinned library named in an environment variable, which
 * use_pinned_pdfium sets and pdfium_opens sets again before loading the bindings.
 */
#include "document_support.hpp"

#ifndef POINTERHOLDER_TRANSITION
// This must be defined before any qpdf header is included, because it selects how qpdf exposes its
// PointerHolder compatibility; a value the build has already defined is kept.
#define POINTERHOLDER_TRANSITION 4
#endif
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <functional>
#include <map>
#include <filesystem>
#include <stdexcept>

#include "engine/pdfium_instance.hpp"
#include "pdf_fixture.hpp"
#include "render_helper/in_process_helper_jobs.hpp"

namespace velno::testing {

// The final argument 1 overwrites any existing value, so the pinned library wins over whatever the
// environment already names.
void use_pinned_pdfium() { ::setenv("VELNO_PDFIUM_DLL", VELNO_PDFIUM_TEST_FILE, 1); }

// A single function-local static, built on the first call and shared by every caller for the rest
// of the process.
HelperJobs& in_process_pdfium() {
  static InProcessHelperJobs jobs;
  return jobs;
}

// The tool is looked up on PATH by execvp, and its standard output and standard error share one
// pipe, so the output holds both interleaved; callers that parse the output depend on the tool
// writing nothing else. Pipe or fork failure throws, a failed exec exits with 127, and a child
// killed by a signal gives -1.
ToolRun run_tool(const std::vector<std::string>& argv) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  // This is the child: both streams are pointed at the pipe's write end before the original
  // descriptors are closed.
  if (child == 0) {
    ::dup2(pipe_fds[1], 1);
    ::dup2(pipe_fds[1], 2);
    // The tools' messages in English, whatever the language around the tests.
    ::setenv("LANGUAGE", "en", 1);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    // execvp needs a null-terminated array of char*; the const_cast only satisfies that signature,
    // since the strings are not written to.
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
  // The pipe is drained before waitpid, so a child that fills the pipe buffer cannot block
  // forever; the loop ends at end of file (0) or on a read error (-1).
  while ((got = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0)
    run.output.append(buffer, static_cast<std::size_t>(got));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // The exit status counts only when the child exited normally; any other end gives -1.
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The password goes to qpdf as given; a page whose /Rotate is missing or not an integer reads as
// 0.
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

// Markers are 1-based, e.g. page 2 carries "MARKER-PAGE-2", so a test can tell which source page
// ended up where.
std::string page_marker(std::size_t page) { return "MARKER-PAGE-" + std::to_string(page); }

// Every page shows its marker as text set in /F1 at 12 points; the fields are passed through to
// make_pdf unchanged.
std::vector<std::uint8_t> marked_pages(std::size_t count,
                                       const std::vector<fixture::TextField>& fields) {
  std::vector<fixture::Page> pages;
  for (std::size_t p = 1; p <= count; ++p) {
    pages.push_back({612, 792, 0, "BT /F1 12 Tf 72 700 Td (" + page_marker(p) + ") Tj ET"});
  }
  return fixture::make_pdf(pages, fields);
}

// Three marked pages, then page 2 is made reachable in three ways: an outline item, a link
// annotation on page 1, and a named destination "two" in the catalog's /Names /Dests tree, each
// pointing at it with /Fit.
std::vector<std::uint8_t> pages_reached_from_elsewhere() {
  const std::vector<std::uint8_t> base =
      marked_pages(3, {{1, 72, 600, 300, 640, "FIELD-OF-PAGE-2"}});
  QPDF pdf;
  pdf.processMemoryFile("test", reinterpret_cast<const char*>(base.data()), base.size());
  QPDFObjectHandle root = pdf.getRoot();
  QPDFObjectHandle page2 = QPDFPageDocumentHelper(pdf).getAllPages()[1].getObjectHandle();
  // Each call builds a new array, so the outline, the link and the name tree never share one
  // destination object.
  auto dest = [&] {
    QPDFObjectHandle d = QPDFObjectHandle::newArray();
    d.appendItem(page2);
    d.appendItem(QPDFObjectHandle::newName("/Fit"));
    return d;
  };
  // The outline root is indirect because the item's /Parent and the root's /First and /Last refer
  // to each other.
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
  // This replaces any /Annots page 1 already had.
  QPDFPageDocumentHelper(pdf).getAllPages()[0].getObjectHandle().replaceKey("/Annots", annots);
  // A single-leaf name tree: /Names holds key and value in turn, here just "two" and its
  // destination.
  QPDFObjectHandle names = QPDFObjectHandle::newArray();
  names.appendItem(QPDFObjectHandle::newString("two"));
  names.appendItem(dest());
  QPDFObjectHandle dests = QPDFObjectHandle::newDictionary();
  dests.replaceKey("/Names", names);
  QPDFObjectHandle name_tree = QPDFObjectHandle::newDictionary();
  name_tree.replaceKey("/Dests", dests);
  root.replaceKey("/Names", name_tree);
  // Written to memory, and the buffer's bytes are copied out into the returned vector.
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  writer.write();
  auto buffer = writer.getBufferSharedPointer();
  return {buffer->getBuffer(), buffer->getBuffer() + buffer->getSize()};
}

// Two pages: field "name" is a field and widget merged into one object on page 1, while "address"
// has two widget kids, one on each page; there are no appearance streams, and /NeedAppearances is
// set.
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

// Every appearance stream begins with a comment carrying its marker, so a test can search the
// output for which appearances survived; /Length is computed from the data, so it always matches.
// The salary field is listed in /CO and lives only on page 2, the structure tree points at its
// widget through an OBJR, and both address widgets share down appearance 19.
std::vector<std::uint8_t> form_on_two_pages() {
  const auto appearance = [](const std::string& marker, const std::string& text) {
    const std::string data =
        "% " + marker + "\n/Tx BMC BT /Helv 10 Tf 2 5 Td (" + text + ") Tj ET EMC";
    return "<< /Type /XObject /Subtype /Form /BBox [0 0 228 20] /Resources << /Font << /Helv 3 0 "
           "R >> >> /Length " +
           std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
  };
  // /F 4 sets the annotation's Print flag on every widget that uses this prefix.
  const std::string widget = "/Type /Annot /Subtype /Widget /F 4 ";
  return fixture::pdf_from_objects({
      // 1: the catalog
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R 7 0 R 10 0 R 12 0 R 15 0 R] "
      "/CO [10 0 R] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 3 0 R >> >> >> "
      "/StructTreeRoot << /Type /StructTreeRoot /K << /S /Form /K << /Type /OBJR /Obj 11 0 R >> "
      ">> >> >>",
      "<< /Type /Pages /Kids [4 0 R 5 0 R] /Count 2 >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      // 4, 5: the pages
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [6 0 R 8 0 R] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [9 0 R 11 0 R 14 0 R 15 0 R] "
      ">>",
      // 6: name; 7-9: address and its widgets
      "<< /FT /Tx /T (name) /V (Alice) " + widget + "/Rect [72 700 300 720] /P 4 0 R /AP << /N 16 0 R >> >>",
      "<< /FT /Tx /T (address) /V (Street 1) /Kids [8 0 R 9 0 R] >>",
      "<< " + widget + "/Parent 7 0 R /Rect [72 600 300 620] /P 4 0 R /AP << /N 17 0 R /D 19 0 R >> >>",
      "<< " + widget + "/Parent 7 0 R /Rect [72 600 300 620] /P 5 0 R /AP << /N 18 0 R /D 19 0 R >> >>",
      // 10, 11: salary
      "<< /FT /Tx /T (salary) /V (PRIVATE-SALARY-90000) /Kids [11 0 R] >>",
      "<< " + widget + "/Parent 10 0 R /Rect [72 500 300 520] /P 5 0 R /AP << /N 20 0 R >> >>",
      // 12-14: group.inner
      "<< /T (group) /Kids [13 0 R] >>",
      "<< /FT /Tx /T (inner) /V (INNER-OF-PAGE-2) /Parent 12 0 R /Kids [14 0 R] >>",
      "<< " + widget + "/Parent 13 0 R /Rect [72 400 300 420] /P 5 0 R >>",
      // 15: note
      "<< /FT /Tx /T (note) /V (NOTE-OF-PAGE-2) " + widget + "/Rect [72 300 300 320] /P 5 0 R /AP << /N 21 0 R >> >>",
      // 16-21: the appearances
      appearance("AP-NAME", "Alice"),
      appearance("AP-ADDRESS-1", "Street 1"),
      appearance("AP-ADDRESS-2", "Street 1"),
      appearance("AP-SHARED", "Street 1"),
      appearance("AP-SALARY", "PRIVATE-SALARY-90000"),
      appearance("AP-NOTE", "NOTE-OF-PAGE-2"),
  });
}

// The labels text is parsed as PDF syntax and replaces any /PageLabels the catalog had.
std::vector<std::uint8_t> with_page_labels(const std::vector<std::uint8_t>& pdf,
                                           const std::string& labels) {
  QPDF document;
  document.setSuppressWarnings(true);
  document.processMemoryFile("labelled", reinterpret_cast<const char*>(pdf.data()), pdf.size());
  document.getRoot().replaceKey("/PageLabels", QPDFObjectHandle::parse(labels));
  QPDFWriter writer(document);
  writer.setOutputMemory();
  writer.write();
  auto buffer = writer.getBufferSharedPointer();
  return {buffer->getBuffer(), buffer->getBuffer() + buffer->getSize()};
}

// QDF mode with object streams disabled writes every object in the open, so its text can be
// searched. The output sits beside path in TempPdf's directory and is removed with it.
std::string uncompressed_bytes(const std::vector<std::uint8_t>& pdf) {
  TempPdf file(pdf);
  const std::string out = file.path + ".qdf";
  const ToolRun run = run_tool({"qpdf", "--qdf", "--object-streams=disable", file.path, out});
  // 3: written, with warnings.
  if (run.exit_code != 0 && run.exit_code != 3) {
    // Exit code 3 means qpdf wrote the file with warnings, so it is accepted like 0.
    throw std::runtime_error("qpdf --qdf failed: " + run.output);
  }
  const std::vector<std::uint8_t> bytes = fixture::read_file(out);
  return {bytes.begin(), bytes.end()};
}

namespace {

// Object 2 is left empty until the loop has built the kid list; pages are numbered from 3 and
// carry no entries of their own, so anything in root_entries (such as /MediaBox) is all they can
// inherit.
std::vector<std::uint8_t> pages_under_root(std::size_t count, const std::string& root_entries) {
  std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>", ""};
  std::string kids;
  for (std::size_t p = 0; p < count; ++p) {
    kids += " " + std::to_string(p + 3) + " 0 R";
    objects.push_back("<< /Type /Page /Parent 2 0 R >>");
  }
  // With count 2 and no entries this gives "<< /Type /Pages /Kids [ 3 0 R 4 0 R ] /Count 2  >>".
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

// Run through sh so that standard output and standard error go to separate files; the paths travel
// as $1 to $3 (the "sh" after the script is $0) and are not re-split, while the keys are pasted
// into the script unquoted.
QpdfJson qpdf_json(const std::vector<std::uint8_t>& pdf, const std::vector<std::string>& keys) {
  TempPdf file(pdf);
  const std::string json = file.path + ".json";
  const std::string warnings = file.path + ".txt";
  std::string command = "qpdf --json";
  for (const std::string& key : keys) command += " --json-key=" + key;
  // Standard output and standard error apart: the JSON, and the warnings.
  const ToolRun run = run_tool({"sh", "-c", command + " \"$1\" >\"$2\" 2>\"$3\"", "sh",
                                file.path, json, warnings});
  QpdfJson result;
  result.exit_code = run.exit_code;
  const std::vector<std::uint8_t> text = fixture::read_file(warnings);
  result.warnings.assign(text.begin(), text.end());
  const std::vector<std::uint8_t> out = fixture::read_file(json);
  // Parsed with exceptions turned off; output that is not JSON, or empty output, becomes an empty
  // object instead of throwing.
  result.json = nlohmann::json::parse(out.begin(), out.end(), nullptr, false);
  if (result.json.is_discarded()) result.json = nlohmann::json::object();
  return result;
}

// Each field becomes "fullname pN value", N being qpdf's 1-based page position (0 when absent),
// e.g. "name p1 Alice"; a value that is not a string is written as its JSON text. With no acroform
// key, only the exit code and warnings are filled in.
FormReport form_report(const std::vector<std::uint8_t>& pdf) {
  const QpdfJson run = qpdf_json(pdf, {"acroform"});
  FormReport report;
  report.exit_code = run.exit_code;
  report.warnings = run.warnings;
  if (!run.json.contains("acroform")) return report;
  const nlohmann::json& form = run.json["acroform"];
  report.need_appearances = form.value("needappearances", false);
  for (const nlohmann::json& field : form.value("fields", nlohmann::json::array())) {
    const nlohmann::json value = field.value("value", nlohmann::json());
    report.widgets.push_back(field.value("fullname", "") + " p" +
                             std::to_string(field.value("pageposfrom1", 0)) + " " +
                             (value.is_string() ? value.get<std::string>() : value.dump()));
  }
  return report;
}

namespace {

// The objects of qpdf's JSON, read as the file's object model: references
// ("N G R") followed, destinations and names resolved.
class JsonObjects {
 public:
  // qpdf's JSON "qpdf" entry is an array whose element 1 maps "obj:N G R" and "trailer" to objects
  // that hold a "value".
  explicit JsonObjects(const nlohmann::json& qpdf) : objects_(qpdf.at(1)) {}

  // Follows a single reference only; a reference to an object not in the map yields null_.
  const nlohmann::json& resolved(const nlohmann::json& value) const {
    if (!is_reference(value)) return value;
    auto found = objects_.find("obj:" + value.get<std::string>());
    return found == objects_.end() ? null_ : found->at("value");
  }
  // A value that is not a dictionary, or lacks the key, yields null_; the entry found is itself
  // resolved one level.
  const nlohmann::json& key(const nlohmann::json& dictionary, const std::string& name) const {
    const nlohmann::json& resolved_dictionary = resolved(dictionary);
    if (!resolved_dictionary.is_object() || !resolved_dictionary.contains(name)) return null_;
    return resolved(resolved_dictionary.at(name));
  }
  const nlohmann::json& catalog() const { return key(objects_.at("trailer").at("value"), "/Root"); }

  // The value of a name in a name tree, or null.
  const nlohmann::json& in_name_tree(const nlohmann::json& node, const std::string& name) const {
    const nlohmann::json& names = key(node, "/Names");
    for (std::size_t i = 0; names.is_array() && i + 1 < names.size(); i += 2) {
      if (names[i] == name) return resolved(names[i + 1]);
    }
    const nlohmann::json& kids = key(node, "/Kids");
    for (std::size_t i = 0; kids.is_array() && i < kids.size(); ++i) {
      const nlohmann::json& found = in_name_tree(kids[i], name);
      if (!found.is_null()) return found;
    }
    return null_;
  }

  // Relies on qpdf writing references as strings like "3 0 R".
  static bool is_reference(const nlohmann::json& value) {
    return value.is_string() && value.get<std::string>().ends_with(" R");
  }

 private:
  // A reference into the caller's JSON, which must outlive this object; every lookup that finds
  // nothing returns null_.
  const nlohmann::json& objects_;
  const nlohmann::json null_;
};

}  // namespace

// One list per page in document order, holding the 1-based page each /Link annotation leads to, or
// 0 when it leads to none; throws when qpdf fails or reports no pages.
std::vector<std::vector<int>> link_targets(const std::vector<std::uint8_t>& pdf) {
  const QpdfJson run = qpdf_json(pdf, {"pages", "qpdf"});
  if (run.exit_code != 0 || !run.json.contains("pages")) {
    throw std::runtime_error("qpdf --json failed: " + run.warnings);
  }
  const JsonObjects objects(run.json.at("qpdf"));
  // Maps a page object's reference string to its 1-based page number.
  std::map<std::string, int> page_number;
  std::vector<std::string> pages;
  for (const nlohmann::json& page : run.json.at("pages")) {
    pages.push_back(page.at("object").get<std::string>());
    page_number.emplace(pages.back(), static_cast<int>(pages.size()));
  }
  // The page a destination shows: explicit, or named as a name (/Dests) or
  // a string (/Names /Dests); 0 for none.
  std::function<int(const nlohmann::json&, int)> page_of = [&](const nlohmann::json& dest,
                                                               int depth) -> int {
    const nlohmann::json& value = objects.resolved(dest);
    // The depth cap ends chains of names that lead to one another, at most five lookups deep.
    if (depth > 4) return 0;
    // An explicit destination is an array whose first entry refers to a page; a page not in the
    // document gives 0.
    if (value.is_array() && !value.empty() && JsonObjects::is_reference(value[0])) {
      auto found = page_number.find(value[0].get<std::string>());
      return found == page_number.end() ? 0 : found->second;
    }
    // A dictionary with /D, as a named destination may resolve to, is followed to its /D array.
    if (value.is_object() && value.contains("/D")) return page_of(value.at("/D"), depth + 1);
    if (!value.is_string()) return 0;
    const std::string text = value.get<std::string>();
    // In qpdf's JSON a name starts with "/", so "/two" is looked up in the catalog's /Dests
    // dictionary, while any other string goes to the /Names /Dests name tree.
    if (text.starts_with("/")) return page_of(objects.key(objects.key(objects.catalog(), "/Dests"), text), depth + 1);
    const nlohmann::json& tree = objects.key(objects.key(objects.catalog(), "/Names"), "/Dests");
    return page_of(objects.in_name_tree(tree, text), depth + 1);
  };
  std::vector<std::vector<int>> targets;
  for (const std::string& page : pages) {
    std::vector<int>& links = targets.emplace_back();
    const nlohmann::json& annots = objects.key(page, "/Annots");
    for (std::size_t i = 0; annots.is_array() && i < annots.size(); ++i) {
      const nlohmann::json& annot = objects.resolved(annots[i]);
      // Only link annotations count, so widgets and other subtypes add no entries.
      if (!annot.is_object() || annot.value("/Subtype", "") != "/Link") continue;
      if (annot.contains("/Dest")) {
        links.push_back(page_of(annot.at("/Dest"), 0));
      } else {
        // A link without /Dest uses its action's /D; an action with no /D, or no action at all,
        // gives 0.
        const nlohmann::json& action = objects.key(annot, "/A");
        links.push_back(action.is_object() && action.contains("/D") ? page_of(action.at("/D"), 0) : 0);
      }
    }
  }
  return targets;
}

// Each range becomes "index style [prefix] start": a range at index 0 with /S /r and no /St gives
// "0 /r 1", and a missing /S is written "-". The prefix is written as qpdf's JSON gives it.
std::vector<std::string> page_label_ranges(const std::vector<std::uint8_t>& pdf) {
  const QpdfJson run = qpdf_json(pdf, {"pagelabels"});
  std::vector<std::string> ranges;
  for (const nlohmann::json& range : run.json.value("pagelabels", nlohmann::json::array())) {
    const nlohmann::json& label = range.at("label");
    std::string text = std::to_string(range.value("index", -1));
    text += " " + label.value("/S", "-");
    if (label.contains("/P")) text += " " + label.at("/P").get<std::string>();
    text += " " + std::to_string(label.value("/St", 1));
    ranges.push_back(std::move(text));
  }
  // A failure is appended after any ranges that were read, so a comparison with the expected list
  // shows it.
  if (run.exit_code != 0) ranges.push_back("qpdf failed: " + run.warnings);
  return ranges;
}

// Checked without a password.
bool qpdf_checks(const std::vector<std::uint8_t>& pdf) {
  TempPdf file(pdf);
  return run_tool({"qpdf", "--check", file.path}).exit_code == 0;
}

// All of a page's content streams are decoded with qpdf's generalized level and joined into one
// string, giving one string per page.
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

// Every object ends with a newline, and a stream contributes its dictionary followed by its
// decoded data, so compressed content can be searched as text. No password is given.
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

// The bindings are loaded again on every call, and a load failure throws with the error key; the
// result is whether the document opens with exactly this password.
bool pdfium_opens(const std::vector<std::uint8_t>& pdf,
                  const std::optional<std::string>& password) {
  use_pinned_pdfium();
  auto pdfium = load_pdfium_bindings();
  if (!pdfium) throw std::runtime_error(pdfium.error().key);
  return pdfium->open_document_from_bytes(pdf, password).has_value();
}

// Each instance gets its own directory, so a fixed file name inside it cannot collide with another
// instance's.
TempPdf::TempPdf(const std::vector<std::uint8_t>& pdf)
    : dir_(fixture::make_temp_dir("doc").string()) {
  path = dir_ + "/doc.pdf";
  fixture::write_file(path, pdf);
}

// The whole directory goes, including any files tools wrote beside path.
TempPdf::~TempPdf() { std::filesystem::remove_all(dir_); }

// The encryption dictionary is taken to be the object around the first "/Filter /Standard", from
// the " obj" before it to the "endobj" after it; "/Length 128" must fall inside that span, so only
// dictionaries written with a 128-bit length are changed. Otherwise the test fails and the input
// comes back unchanged.
std::vector<std::uint8_t> without_encryption_length(std::vector<std::uint8_t> locked) {
  const std::string text(locked.begin(), locked.end());
  const std::size_t handler = text.find("/Filter /Standard");
  const std::size_t start = text.rfind(" obj", handler);
  const std::size_t end = text.find("endobj", handler);
  const std::size_t length = text.find("/Length 128", start);
  if (handler == std::string::npos || start == std::string::npos || length == std::string::npos || length > end) {
    ADD_FAILURE() << "no /Length in the encryption dictionary";
    return locked;
  }
  locked[length + 4] = 'x';  // "/Lenxth": the same size, so that no offset moves
  return locked;
}

// Offset 16 is the last letter of "/Filter /Standard", which becomes "/Filter /Standarx", a
// security handler no reader knows.
std::vector<std::uint8_t> broken_encryption(std::vector<std::uint8_t> locked) {
  const std::string text(locked.begin(), locked.end());
  const std::size_t handler = text.find("/Filter /Standard");
  if (handler == std::string::npos) {
    ADD_FAILURE() << "no security handler in the encryption dictionary";
    return locked;
  }
  locked[handler + 16] = 'x';  // the same size, so that no offset moves
  return locked;
}

}  // namespace velno::testing
