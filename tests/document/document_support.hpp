#pragma once
// What the document tests share: the pinned PDFium, independent tools run
// with an argument vector, and facts read back from written files.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "helper_client/helper_jobs.hpp"
#include "pdf_fixture.hpp"

namespace velno::testing {

// Makes every PDFium load in this process bind the pinned library.
void use_pinned_pdfium();

// PDFium's document operations made in this process, as a page helper makes them.
HelperJobs& in_process_pdfium();

struct ToolRun {
  int exit_code = -1;
  std::string output;  // standard output and standard error
};
// Runs a program found on PATH with exactly these arguments (no shell).
ToolRun run_tool(const std::vector<std::string>& argv);

// Each page's /Rotate (inherited values included), read with qpdf.
std::vector<int> page_rotations(const std::vector<std::uint8_t>& pdf,
                                const std::string& password = "");

// "MARKER-PAGE-{page}": the text that page of marked_pages shows.
std::string page_marker(std::size_t page);

// `count` Letter pages, each showing its own marker text.
std::vector<std::uint8_t> marked_pages(std::size_t count,
                                       const std::vector<fixture::TextField>& fields = {});

// Three marked pages; page 2 is the target of an outline entry, a link on
// page 1 and a named destination, and carries a form field of its own
// ("FIELD-OF-PAGE-2").
std::vector<std::uint8_t> pages_reached_from_elsewhere();

// A two-page form: the text field "name" (field and widget in one object) on
// page 1 and the text field "address" with one widget on each page; the
// form asks the viewer to draw the fields.
std::vector<std::uint8_t> form_pages();

// A two-page form whose fields sit on both pages, each appearance stream
// marked by a comment naming it ("% AP-...").
// Page 1: "name" (field and widget in one object, value "Alice", AP-NAME),
// and the first widget of "address" (value "Street 1": AP-ADDRESS-1, down
// appearance AP-SHARED).
// Page 2: the second widget of "address" (AP-ADDRESS-2, down appearance
// AP-SHARED too); the one widget of the field "salary" (value
// "PRIVATE-SALARY-90000", AP-SALARY), a kid of its field, which the form's
// calculation order names and a structure element points at; the one widget
// of "group.inner" (value "INNER-OF-PAGE-2"), two levels down; and "note"
// (value "NOTE-OF-PAGE-2", AP-NOTE), field and widget in one object.
std::vector<std::uint8_t> form_on_two_pages();

// `pdf` with the catalog's /PageLabels set to `labels` (a number tree).
std::vector<std::uint8_t> with_page_labels(const std::vector<std::uint8_t>& pdf,
                                           const std::string& labels);

// The bytes of `qpdf --qdf --object-streams=disable` of the file: every
// object and stream written out uncompressed.
std::string uncompressed_bytes(const std::vector<std::uint8_t>& pdf);

// `count` pages with no media box anywhere, and `count` pages whose only
// media box is `box` on the page-tree root (e.g. "[0 0 300 400]").
std::vector<std::uint8_t> pages_without_media_box(std::size_t count);
std::vector<std::uint8_t> pages_with_root_media_box(std::size_t count, const std::string& box);

// `qpdf --json` of the file with the given --json-key values: its exit
// status, what it wrote on standard error, and the JSON (an empty object
// when it wrote none).
struct QpdfJson {
  int exit_code = -1;
  std::string warnings;
  nlohmann::json json;
};
QpdfJson qpdf_json(const std::vector<std::uint8_t>& pdf, const std::vector<std::string>& keys);

// Where each page's links lead, as `qpdf --json` shows the file: for each
// page in order, for each of its /Link annotations, the page (from 1) that
// its destination shows (/Dest, or the /D of its action; a name looked up in
// the catalog's /Dests, a string in /Names /Dests), 0 when it shows none.
std::vector<std::vector<int>> link_targets(const std::vector<std::uint8_t>& pdf);

// The page label ranges of `qpdf --json --json-key=pagelabels`, each as
// "{index} {style or -}[ {prefix}] {start}", e.g. "0 /r 1", "3 /D u:A- 1".
std::vector<std::string> page_label_ranges(const std::vector<std::uint8_t>& pdf);

// What `qpdf --json --json-key=acroform` reports: its exit status and
// warnings (standard error), and for each widget of a field reached from
// /AcroForm /Fields, in its order, the field's full name, the page (from 1)
// and the value as qpdf writes it, e.g. "name p1 u:Alice".
struct FormReport {
  int exit_code = -1;
  std::string warnings;
  std::vector<std::string> widgets;
  bool need_appearances = false;
};
FormReport form_report(const std::vector<std::uint8_t>& pdf);

// Whether `qpdf --check` finds the file sound.
bool qpdf_checks(const std::vector<std::uint8_t>& pdf);

// The decoded content streams of each page, concatenated, read with qpdf.
std::vector<std::string> page_contents(const std::vector<std::uint8_t>& pdf,
                                       const std::string& password = "");

// Every object of the file, dictionaries and decoded stream data, as text.
std::string all_objects_text(const std::vector<std::uint8_t>& pdf);

// Whether PDFium opens the bytes with the password.
bool pdfium_opens(const std::vector<std::uint8_t>& pdf, const std::optional<std::string>& password);

// `locked` (protected with AES-128 by encrypt_pdf) with the /Length of its
// encryption dictionary misspelt: qpdf's own tool reads it without a
// complaint, but a protection copied from it is written with a key of no
// length, and what is written with it does not decode.
std::vector<std::uint8_t> without_encryption_length(std::vector<std::uint8_t> locked);

// `locked` with the security handler of its encryption dictionary renamed
// (/Filter /Standarx): an /Encrypt that nothing can open.
std::vector<std::uint8_t> broken_encryption(std::vector<std::uint8_t> locked);

// The document written to a fresh temporary file, removed with its folder on destruction.
struct TempPdf {
  explicit TempPdf(const std::vector<std::uint8_t>& pdf);
  ~TempPdf();
  std::string path;

 private:
  std::string dir_;
};

}  // namespace velno::testing
