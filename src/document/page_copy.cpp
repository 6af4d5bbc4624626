#include "document/page_copy.hpp"

#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFMatrix.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <new>
#include <set>

#include "document/page_links.hpp"

namespace velno {
namespace {

// The copies' widgets get their own annotation and field objects, and the
// fields join target's form, renamed where their names clash with target's.
// All pages' annotations go through qpdf's form helper at once, so that a
// field with widgets on several pages stays one field.
void join_copied_fields(QPDF& target, QPDF& source, const std::vector<QPDFObjectHandle>& pages,
                        std::vector<QPDFObjectHandle>& copies) {
  QPDFAcroFormDocumentHelper source_forms(source);
  if (!source_forms.hasAcroForm()) return;
  QPDFAcroFormDocumentHelper target_forms(target);
  QPDFObjectHandle annotations = QPDFObjectHandle::newArray();
  std::vector<int> counts;
  for (QPDFObjectHandle page : pages) {
    QPDFObjectHandle annots = page.getKey("/Annots");
    const int count = annots.isArray() ? annots.getArrayNItems() : 0;
    for (int i = 0; i < count; ++i) annotations.appendItem(annots.getArrayItem(i));
    counts.push_back(count);
  }
  std::vector<QPDFObjectHandle> new_annotations;
  std::vector<QPDFObjectHandle> new_fields;
  std::set<QPDFObjGen> old_fields;
  target_forms.transformAnnotations(annotations, new_annotations, new_fields, old_fields,
                                    QPDFMatrix(), &source, &source_forms);
  if (new_annotations.size() != static_cast<std::size_t>(annotations.getArrayNItems())) {
    // Some annotation was left out, so they cannot be told apart by place:
    // page by page instead.
    for (std::size_t i = 0; i < pages.size(); ++i)
      target_forms.fixCopiedAnnotations(copies[i], pages[i], source_forms);
  } else {
    std::size_t next = 0;
    for (std::size_t i = 0; i < pages.size(); ++i) {
      if (counts[i] == 0) continue;
      QPDFObjectHandle annots = QPDFObjectHandle::newArray();
      for (int k = 0; k < counts[i]; ++k) {
        QPDFObjectHandle annotation = new_annotations[next++];
        if (annotation.isDictionary() && annotation.hasKey("/P"))
          annotation.replaceKey("/P", copies[i]);
        annots.appendItem(annotation);
      }
      copies[i].replaceKey("/Annots", annots);
    }
    target_forms.addAndRenameFormFields(new_fields);
  }
  // Fields without appearances of their own are drawn by the viewer only
  // when the form says so.
  if (source_forms.getNeedAppearances()) target_forms.setNeedAppearances(true);
}

}  // namespace

QPDFObjectHandle root_media_box(QPDF& pdf) {
  QPDFObjectHandle root = pdf.getRoot().getKey("/Pages");
  if (!root.isDictionary()) return QPDFObjectHandle::newNull();
  QPDFObjectHandle box = root.getKey("/MediaBox");
  return box.isArray() ? box : QPDFObjectHandle::newNull();
}

std::vector<QPDFObjectHandle> pages_with_inherited_attributes(QPDF& pdf) {
  QPDFPageDocumentHelper helper(pdf);
  helper.pushInheritedAttributesToPage();
  std::vector<QPDFObjectHandle> pages;
  for (QPDFPageObjectHelper& page : helper.getAllPages()) pages.push_back(page.getObjectHandle());
  return pages;
}

std::vector<QPDFObjectHandle> copy_pages_into(QPDF& target, QPDF& source,
                                              const std::vector<QPDFObjectHandle>& pages,
                                              QPDFObjectHandle media_box) {
  // qpdf's copier stops at every page other than the one it copies, leaving a
  // reference to it as null: copying page after page never walks from one
  // page into the next, however the pages link to each other. The links are
  // pointed at the copies once every page is there.
  std::vector<QPDFObjectHandle> copies;
  copies.reserve(pages.size());
  for (const QPDFObjectHandle& page : pages) {
    QPDFObjectHandle copy = target.copyForeignObject(page);
    if (!copy.hasKey("/MediaBox") && !media_box.isNull()) {
      copy.replaceKey("/MediaBox", media_box.shallowCopy());
    }
    copies.push_back(copy);
  }

  try {
    join_copied_fields(target, source, pages, copies);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // A form qpdf cannot make sense of: the pages are kept as copied, their
    // widgets outside the result's form, rather than failing the whole edit
    // (qpdf's own tool goes on the same way).
  }
  point_links_at_copies(source, pages, copies);
  return copies;
}

}  // namespace velno
