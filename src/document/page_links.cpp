#include "document/page_links.hpp"

#include <qpdf/QPDFNameTreeObjectHelper.hh>

#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>

namespace velno {
namespace {

// The destinations of the source, as the copies are to show them.
class CopiedDestinations {
 public:
  CopiedDestinations(QPDF& source, const std::vector<QPDFObjectHandle>& pages,
                     const std::vector<QPDFObjectHandle>& copies)
      : source_(source) {
    for (std::size_t i = 0; i < pages.size(); ++i)
      copy_of_.emplace(pages[i].getObjGen(), copies[i]);
  }

  // What a copy shows for the source's destination `dest`: nothing when it
  // stays as copied, a null handle when it is to go, else an explicit
  // destination on a copied page.
  std::optional<QPDFObjectHandle> on_copies(QPDFObjectHandle dest) {
    bool named = false;
    QPDFObjectHandle target = dest;
    if (dest.isName() || dest.isString()) {
      named = true;
      target = named_destination(dest);
    }
    if (target.isDictionary()) target = target.getKey("/D");
    if (target.isArray() && target.getArrayNItems() > 0) {
      const QPDFObjectHandle page = target.getArrayItem(0);
      auto copy = page.isIndirect() ? copy_of_.find(page.getObjGen()) : copy_of_.end();
      if (copy != copy_of_.end()) return explicit_destination(copy->second, target);
    }
    // A name the target document would read in its own names.
    if (named) return QPDFObjectHandle::newNull();
    return std::nullopt;
  }

 private:
  // The same place on `page`: the copy's own items after the page, which are
  // names and numbers.
  static QPDFObjectHandle explicit_destination(QPDFObjectHandle page, QPDFObjectHandle dest) {
    QPDFObjectHandle result = QPDFObjectHandle::newArray();
    result.appendItem(page);
    const int count = dest.getArrayNItems();
    for (int i = 1; i < count; ++i) {
      QPDFObjectHandle item = dest.getArrayItem(i);
      result.appendItem(item.isScalar() ? QPDFObjectHandle::parse(item.unparse())
                                        : QPDFObjectHandle::newNull());
    }
    return result;
  }

  // What a name stands for in the source: a name in the catalog's /Dests, a
  // string in the /Names /Dests tree (either looked up in the other place
  // too). Null when neither holds it, or they cannot be read.
  QPDFObjectHandle named_destination(QPDFObjectHandle name) {
    const std::string text = name.isName() ? name.getName().substr(1) : name.getUTF8Value();
    try {
      QPDFObjectHandle dests = source_.getRoot().getKey("/Dests");
      if (dests.isDictionary() && dests.hasKey("/" + text)) return dests.getKey("/" + text);
      if (!tree_read_) {
        tree_read_ = true;
        QPDFObjectHandle tree = source_.getRoot().getKey("/Names").getKey("/Dests");
        if (tree.isDictionary()) tree_ = std::make_unique<QPDFNameTreeObjectHelper>(tree, source_);
      }
      QPDFObjectHandle found;
      if (tree_ && tree_->findObject(text, found)) return found;
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception&) {
      // A damaged name tree names nothing.
    }
    return QPDFObjectHandle::newNull();
  }

  QPDF& source_;
  std::map<QPDFObjGen, QPDFObjectHandle> copy_of_;
  std::unique_ptr<QPDFNameTreeObjectHelper> tree_;
  bool tree_read_ = false;
};

// Points the copied annotation `copy` where `original` leads.
void point_annotation(CopiedDestinations& destinations, QPDFObjectHandle original,
                      QPDFObjectHandle copy) {
  if (!original.isDictionary() || !copy.isDictionary()) return;
  if (original.hasKey("/Dest")) {
    auto dest = destinations.on_copies(original.getKey("/Dest"));
    if (!dest) return;
    if (dest->isNull()) {
      copy.removeKey("/Dest");
    } else {
      copy.replaceKey("/Dest", *dest);
    }
    return;
  }
  QPDFObjectHandle action = original.getKey("/A");
  if (!action.isDictionary() || !action.getKey("/S").isNameAndEquals("/GoTo")) return;
  auto dest = destinations.on_copies(action.getKey("/D"));
  QPDFObjectHandle copied_action = copy.getKey("/A");
  if (!dest || !copied_action.isDictionary()) return;
  if (dest->isNull()) {
    copy.removeKey("/A");
    return;
  }
  copied_action = copied_action.shallowCopy();
  copied_action.replaceKey("/D", *dest);
  copy.replaceKey("/A", copied_action);
}

}  // namespace

void point_links_at_copies(QPDF& source, const std::vector<QPDFObjectHandle>& pages,
                           const std::vector<QPDFObjectHandle>& copies) {
  CopiedDestinations destinations(source, pages, copies);
  for (std::size_t i = 0; i < pages.size() && i < copies.size(); ++i) {
    QPDFObjectHandle page = pages[i];
    QPDFObjectHandle copy = copies[i];
    QPDFObjectHandle originals = page.getKey("/Annots");
    QPDFObjectHandle copied = copy.getKey("/Annots");
    if (!originals.isArray() || !copied.isArray()) continue;
    const int count = originals.getArrayNItems();
    if (copied.getArrayNItems() != count) continue;
    for (int k = 0; k < count; ++k) {
      point_annotation(destinations, originals.getArrayItem(k), copied.getArrayItem(k));
    }
  }
}

}  // namespace velno
