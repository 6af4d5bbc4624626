/*
 * Lays text over pages of a PDF with qpdf. font_of writes one Type0 font, with its CID font and
 * descriptor, as new objects of the document. Each requested page then gets a private font
 * dictionary holding that font under a fresh name. A stream with q goes before the page's
 * contents, and one starting with Q, then the caller's content, goes after them. A missing page
 * ends the run before anything is saved; qpdf exceptions during this work, and save errors, come
 * back as Stage::save.
 */
#include "document/page_overlay.hpp"

#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <cmath>
#include <set>

#include "document/qpdf_bytes.hpp"

namespace velno {
namespace {

using Object = QPDFObjectHandle;

// A length in em as the font dictionaries give it: thousandths, whole.
Object thousandths(float em) { return Object::newInteger(std::lround(static_cast<double>(em) * 1000)); }

// Adds the slash a PDF name starts with: "Foo" becomes /Foo.
Object name_of(std::string_view name) { return Object::newName("/" + std::string(name)); }

Object stream_of(QPDF& pdf, std::string data) { return pdf.newStream(data); }

// The code widths from code 0 on, as one run of /W.
Object widths_of(std::span<const float> advances) {
  Object widths = Object::newArray();
  for (const float advance : advances) widths.appendItem(thousandths(advance));
  // The array reads [0 [w0 w1 …]], widths for consecutive codes from 0: advances 0.5 and 0.25 give
  // [0 [500 250]].
  Object w = Object::newArray();
  w.appendItem(Object::newInteger(0));
  w.appendItem(widths);
  return w;
}

Object font_of(QPDF& pdf, const OverlayFont& font) {
  const FontMeasures& m = font.measures;
  Object box = Object::newArray();
  for (const float side : m.box) box.appendItem(thousandths(side));
  Object descriptor = Object::newDictionary();
  descriptor.replaceKey("/Type", Object::newName("/FontDescriptor"));
  descriptor.replaceKey("/FontName", name_of(font.name));
  descriptor.replaceKey("/Flags", Object::newInteger(32));  // not symbolic
  descriptor.replaceKey("/FontBBox", box);
  // The angle is written to two decimal places.
  descriptor.replaceKey("/ItalicAngle", Object::newReal(static_cast<double>(m.italic_angle), 2));
  descriptor.replaceKey("/Ascent", thousandths(m.ascent));
  descriptor.replaceKey("/Descent", thousandths(m.descent));
  descriptor.replaceKey("/CapHeight", thousandths(m.cap_height));
  descriptor.replaceKey("/StemV", Object::newInteger(80));
  if (!font.file.empty()) {
    Object file = stream_of(pdf, std::string(font.file.begin(), font.file.end()));
    // /Length1 is the TrueType file's length in bytes, as an embedded TrueType stream carries it.
    file.getDict().replaceKey("/Length1", Object::newInteger(static_cast<long long>(font.file.size())));
    descriptor.replaceKey("/FontFile2", file);
  }

  Object system = Object::newDictionary();
  system.replaceKey("/Registry", Object::newString("Adobe"));
  system.replaceKey("/Ordering", Object::newString("Identity"));
  system.replaceKey("/Supplement", Object::newInteger(0));
  Object cid = Object::newDictionary();
  cid.replaceKey("/Type", Object::newName("/Font"));
  cid.replaceKey("/Subtype", Object::newName("/CIDFontType2"));
  cid.replaceKey("/BaseFont", name_of(font.name));
  cid.replaceKey("/CIDSystemInfo", system);
  cid.replaceKey("/FontDescriptor", pdf.makeIndirectObject(descriptor));
  // Codes past the end of `advances` take this default width of 1000, one em.
  cid.replaceKey("/DW", Object::newInteger(1000));
  cid.replaceKey("/W", widths_of(font.advances));
  // The map is written only with the embedded file, whose glyph indices it refers to.
  if (!font.file.empty()) {
    cid.replaceKey("/CIDToGIDMap", stream_of(pdf, std::string(font.cid_to_gid.begin(), font.cid_to_gid.end())));
  }

  Object descendants = Object::newArray();
  descendants.appendItem(pdf.makeIndirectObject(cid));
  Object type0 = Object::newDictionary();
  type0.replaceKey("/Type", Object::newName("/Font"));
  type0.replaceKey("/Subtype", Object::newName("/Type0"));
  type0.replaceKey("/BaseFont", name_of(font.name));
  type0.replaceKey("/Encoding", Object::newName("/Identity-H"));
  type0.replaceKey("/DescendantFonts", descendants);
  type0.replaceKey("/ToUnicode", stream_of(pdf, std::string(font.to_unicode)));
  // Made indirect so that every page's font dictionary shares this one object.
  return pdf.makeIndirectObject(type0);
}

// The page's resources, its own to change: resources inherited or
// shared with other pages are copied onto it first, and so is the font
// dictionary inside them.
Object own_resources(QPDFPageObjectHelper& page) {
  Object resources = page.getAttribute("/Resources", true);
  // A page with no resources dictionary gets a new, empty one.
  if (!resources.isDictionary()) {
    resources = Object::newDictionary();
    page.getObjectHandle().replaceKey("/Resources", resources);
  }
  Object fonts = resources.getKey("/Font");
  fonts = fonts.isDictionary() ? fonts.shallowCopy() : Object::newDictionary();
  resources.replaceKey("/Font", fonts);
  return resources;
}

OverlayFailure failure(OverlayFailure::Stage stage, std::string message, Message reason, std::uint32_t page = 0) {
  return OverlayFailure{stage, page, std::move(message), std::move(reason)};
}

}  // namespace

std::expected<std::vector<std::uint8_t>, OverlayFailure> add_page_overlays(
    std::span<const std::uint8_t> pdf, const std::optional<std::string>& password, const OverlayFont& font,
    std::span<const std::uint32_t> pages, const OverlayContent& content, const OperationSteps& steps) {
  auto opened = load_qpdf(pdf, password);
  if (!opened) return std::unexpected(failure(OverlayFailure::Stage::open, std::move(opened.error().message), std::move(opened.error().reason)));
  QPDF& document = **opened;
  try {
    std::vector<QPDFPageObjectHelper> all = QPDFPageDocumentHelper(document).getAllPages();
    // Heard before any page is touched, with the page count qpdf finds.
    if (steps.counted) steps.counted(static_cast<std::uint32_t>(all.size()));
    const Object font_object = font_of(document, font);
    std::uint32_t done = 0;
    for (const std::uint32_t index : pages) {
      // Indexes are 0-based: in a 3-page document, index 3 fails with "the document has 3 pages"
      // and page 3, and the pages changed before it are not saved.
      if (index >= all.size()) {
        std::string words = "the document has " + std::to_string(all.size()) + " pages";
        Message reason = Message("detail.page_missing").with_detail(words);
        return std::unexpected(failure(OverlayFailure::Stage::page, std::move(words), std::move(reason), index));
      }
      QPDFPageObjectHelper& page = all[index];
      Object resources = own_resources(page);
      int suffix = 1;
      // The name begins with /VelnoLayer, and no resource of this page uses it yet, so nothing the
      // page already names is replaced.
      const std::string name = resources.getUniqueResourceName("/VelnoLayer", suffix);
      resources.getKey("/Font").replaceKey(name, font_object);
      // True puts the q stream before the page's own contents and false puts the Q stream after
      // them, so the new content runs in the graphics state the page started with.
      page.addPageContents(document.newStream(std::string("q\n")), true);
      page.addPageContents(document.newStream("Q\n" + content(index, name)), false);
      if (steps.done) steps.done(++done);
    }
  } catch (const std::exception& error) {
    // Building the font, a page's resources and the content callback can all throw here; each
    // comes back as Stage::save with page 0.
    return std::unexpected(failure(OverlayFailure::Stage::save, qpdf_failure_text(error), qpdf_failure_reason(error)));
  }
  auto saved = save_qpdf(document);
  // save_qpdf's error text serves as both the message and the unexpected reason.
  if (!saved) return std::unexpected(failure(OverlayFailure::Stage::save, saved.error(), Message::unexpected(saved.error())));
  return std::move(*saved);
}

}  // namespace velno
