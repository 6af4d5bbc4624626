/*
 * Reads and rewrites the page tree. page_tree_objects walks /Kids with an explicit stack, never
 * deeper than kMaxPageTreeDepth, and lists the object id of each leaf in order. set_page_list
 * makes the root's kids a flat list of the given pages, points each page's /Parent at the root and
 * refreshes qpdf's page cache.
 */
#include "document/page_tree.hpp"

#include <set>

namespace velno {
namespace {

// A node of the tree being read: its kids and the next one to look at.
struct OpenNode {
  QPDFObjectHandle kids;
  int next = 0;
};

std::string too_deep(QPDFObjectHandle node) {
  return "the page tree is nested more than " + std::to_string(kMaxPageTreeDepth) +
         " levels deep at object " + node.getObjGen().unparse(' ');
}

}  // namespace

std::expected<std::vector<QPDFObjGen>, std::string> page_tree_objects(QPDF& document) {
  std::vector<QPDFObjGen> pages;
  QPDFObjectHandle root = document.getRoot().getKey("/Pages");
  if (!root.isDictionary()) return pages;

  // The open nodes from the root down to the one being read; the root is level 0.
  std::vector<OpenNode> path;
  std::set<QPDFObjGen> followed;
  auto open = [&](QPDFObjectHandle node) -> std::expected<void, std::string> {
    // An indirect node opened before is skipped along with its kids, so a loop in the tree ends
    // and a shared subtree is listed once; direct nodes are not tracked.
    if (node.isIndirect() && !followed.insert(node.getObjGen()).second) return {};
    // With the root at level 0, a node that would sit at level kMaxPageTreeDepth fails the walk.
    if (path.size() >= kMaxPageTreeDepth) return std::unexpected(too_deep(node));
    QPDFObjectHandle kids = node.getKey("/Kids");
    // A /Kids that is not an array reads as empty and adds no pages.
    path.push_back({kids.isArray() ? kids : QPDFObjectHandle::newArray(), 0});
    return {};
  };
  if (auto opened = open(root); !opened) return std::unexpected(std::move(opened.error()));
  while (!path.empty()) {
    // This reference is not used after open, whose push_back may move the path's elements.
    OpenNode& node = path.back();
    if (node.next >= node.kids.getArrayNItems()) {
      path.pop_back();
      continue;
    }
    QPDFObjectHandle kid = node.kids.getArrayItem(node.next++);
    if (kid.isDictionary() && kid.hasKey("/Kids")) {
      if (auto opened = open(kid); !opened) return std::unexpected(std::move(opened.error()));
    } else {
      // Anything else takes a page's place, as PDFium counts it.
      pages.push_back(kid.getObjGen());
    }
  }
  return pages;
}

std::expected<void, PageListFailure> set_page_list(QPDF& document, QPDFObjectHandle root,
                                                   std::span<const QPDFObjectHandle> pages) {
  using Kind = PageListFailure::Kind;
  try {
    if (!root.isDictionary()) {
      return std::unexpected(
          PageListFailure{Kind::root_invalid, "the page tree root is not a dictionary"});
    }
    // A direct root is made indirect and set as the catalog's /Pages, so that each page's /Parent
    // can refer to it.
    if (!root.isIndirect()) {
      root = document.makeIndirectObject(root);
      document.getRoot().replaceKey("/Pages", root);
    }
    QPDFObjectHandle kids = QPDFObjectHandle::newArray();
    for (const QPDFObjectHandle& page : pages) kids.appendItem(page);
    root.replaceKey("/Kids", kids);
    root.replaceKey("/Count", QPDFObjectHandle::newInteger(static_cast<long long>(pages.size())));
  } catch (const std::exception& e) {
    return std::unexpected(PageListFailure{Kind::root_invalid, e.what()});
  }
  for (QPDFObjectHandle page : pages) {
    try {
      if (page.isStream()) page = page.getDict();
      // Pages before a bad one already point at the new root when this returns.
      if (!page.isDictionary()) return std::unexpected(PageListFailure{Kind::page_invalid, {}});
      page.replaceKey("/Parent", root);
    } catch (const std::exception& e) {
      return std::unexpected(PageListFailure{Kind::page_unreadable, e.what()});
    }
  }
  try {
    // Needed so that qpdf's page list follows the new /Kids.
    document.updateAllPagesCache();
  } catch (const std::exception& e) {
    return std::unexpected(PageListFailure{Kind::root_invalid, e.what()});
  }
  return {};
}

}  // namespace velno
