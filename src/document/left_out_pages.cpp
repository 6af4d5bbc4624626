#include "document/left_out_pages.hpp"

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace velno {
namespace {

using Ids = std::set<QPDFObjGen>;

QPDFObjectHandle page_dictionary(QPDFObjectHandle page) {
  return page.isStream() ? page.getDict() : page;
}

// The indirect annotations the pages list.
Ids annotations_of(std::span<const QPDFObjectHandle> pages) {
  Ids ids;
  for (const QPDFObjectHandle& page : pages) {
    QPDFObjectHandle annots = page_dictionary(page).getKey("/Annots");
    if (!annots.isArray()) continue;
    for (const QPDFObjectHandle& annotation : annots.aitems()) {
      if (annotation.isIndirect()) ids.insert(annotation.getObjGen());
    }
  }
  return ids;
}

struct LeftOut {
  Ids pages;             // left-out pages that no kept page is
  Ids annotations;       // annotations that only left-out pages list
  Ids kept_annotations;  // annotations that a kept page lists
};

// Whether a field node without kids is a widget of a left-out page: one of
// its annotations, or, listed by no kept page, naming one as its page.
bool widget_left_out(QPDFObjectHandle node, const LeftOut& out) {
  if (node.isIndirect()) {
    if (out.annotations.contains(node.getObjGen())) return true;
    if (out.kept_annotations.contains(node.getObjGen())) return false;
  }
  QPDFObjectHandle page = node.getKey("/P");
  return page.isIndirect() && out.pages.contains(page.getObjGen());
}

// A field node whose kids are being looked at (or the form, for /Fields).
struct Visit {
  Visit(QPDFObjectHandle node, const char* key) : node(node), key(key), kids(node.getKey(key)) {}
  QPDFObjectHandle node;
  const char* key;
  QPDFObjectHandle kids;
  int next = 0;
  std::vector<QPDFObjectHandle> kept;
  bool dropped_any = false;
};

bool holds_a_dictionary(const std::vector<QPDFObjectHandle>& items) {
  for (QPDFObjectHandle item : items) {
    if (item.isDictionary()) return true;
  }
  return false;
}

// Takes the widgets of left-out pages out of the field tree under `form`,
// and every field that is left with no kids because of it, and returns the
// indirect field objects taken out. Each node is visited once: one reached
// again stays where it is, unless it was taken out already.
Ids prune_fields(QPDFObjectHandle form, const LeftOut& out) {
  Ids dropped;
  Ids visited;
  std::vector<Visit> walk;
  walk.emplace_back(form, "/Fields");
  while (!walk.empty()) {
    Visit& top = walk.back();
    if (top.kids.isArray() && top.next < top.kids.getArrayNItems()) {
      QPDFObjectHandle kid = top.kids.getArrayItem(top.next++);
      if (!kid.isDictionary()) {
        top.kept.push_back(kid);
        continue;
      }
      if (kid.isIndirect() && !visited.insert(kid.getObjGen()).second) {
        if (dropped.contains(kid.getObjGen())) {
          top.dropped_any = true;
        } else {
          top.kept.push_back(kid);
        }
        continue;
      }
      const bool listed_as_left_out = kid.isIndirect() && out.annotations.contains(kid.getObjGen());
      if (kid.getKey("/Kids").isArray() && !listed_as_left_out) {
        walk.emplace_back(kid, "/Kids");  // `top` is not used after this
        continue;
      }
      if (widget_left_out(kid, out)) {
        top.dropped_any = true;
        if (kid.isIndirect()) dropped.insert(kid.getObjGen());
      } else {
        top.kept.push_back(kid);
      }
      continue;
    }
    Visit done = std::move(walk.back());
    walk.pop_back();
    if (done.dropped_any) done.node.replaceKey(done.key, QPDFObjectHandle::newArray(done.kept));
    if (walk.empty()) break;  // the form itself stays, with what fields are left
    Visit& parent = walk.back();
    if (done.dropped_any && !holds_a_dictionary(done.kept)) {
      parent.dropped_any = true;
      if (done.node.isIndirect()) dropped.insert(done.node.getObjGen());
    } else {
      parent.kept.push_back(done.node);
    }
  }
  return dropped;
}

// The form's calculation order without the fields taken out.
void drop_from_calculation_order(QPDFObjectHandle form, const Ids& dropped) {
  QPDFObjectHandle order = form.getKey("/CO");
  if (!order.isArray()) return;
  std::vector<QPDFObjectHandle> kept;
  for (const QPDFObjectHandle& field : order.aitems()) {
    if (!field.isIndirect() || !dropped.contains(field.getObjGen())) kept.push_back(field);
  }
  if (kept.size() != static_cast<std::size_t>(order.getArrayNItems()))
    form.replaceKey("/CO", QPDFObjectHandle::newArray(kept));
}

}  // namespace

void forget_left_out_pages(QPDF& pdf, std::span<const QPDFObjectHandle> kept,
                           std::span<const QPDFObjectHandle> left_out) {
  LeftOut out;
  Ids kept_pages;
  for (const QPDFObjectHandle& page : kept) kept_pages.insert(page.getObjGen());
  std::vector<QPDFObjectHandle> gone;
  for (const QPDFObjectHandle& page : left_out) {
    if (!kept_pages.contains(page.getObjGen()) && out.pages.insert(page.getObjGen()).second)
      gone.push_back(page);
  }
  out.kept_annotations = annotations_of(kept);
  for (const QPDFObjGen& id : annotations_of(gone)) {
    if (!out.kept_annotations.contains(id)) out.annotations.insert(id);
  }

  Ids dropped;
  QPDFObjectHandle form = pdf.getRoot().getKey("/AcroForm");
  if (form.isDictionary()) {
    dropped = prune_fields(form, out);
    if (!dropped.empty()) {
      drop_from_calculation_order(form, dropped);
      // A form's XFA describes every field with its value, those just taken
      // out too; the fields that stay are the form.
      form.removeKey("/XFA");
    }
  }
  // As null objects they keep nothing alive, whatever still points at them.
  for (const Ids* ids : {&out.pages, &out.annotations, &dropped}) {
    for (const QPDFObjGen& id : *ids) pdf.replaceObject(id, QPDFObjectHandle::newNull());
  }
}

}  // namespace velno
