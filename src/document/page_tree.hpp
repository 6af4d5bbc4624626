#pragma once
// The page tree read without recursion: qpdf walks it recursively, so a tree
// nested deeply enough ends the process with a stack overflow. Every document
// that the page helper loads with qpdf is checked here first. Only the page
// helper's modules include this header.
#include <qpdf/QPDF.hh>

#include <expected>
#include <span>
#include <string>
#include <vector>

namespace velno {

// The deepest page tree PDFium reads: the root node and 1,023 levels of nodes
// below it, so that a page sits at most 1,024 levels down. A node deeper than
// that is not read by PDFium, and the document is refused here.
inline constexpr std::size_t kMaxPageTreeDepth = 1024;

// The page objects in page order, as the tree lists them: a page listed more
// than once is there more than once, with the same object. A node counts as
// one (and its kids are followed) when it has /Kids; a node reached again is
// not followed twice. Error: a node nested more than kMaxPageTreeDepth levels
// down, named by its object. A catalog without a page tree gives no pages.
// Throws what qpdf throws for damage it cannot read past.
std::expected<std::vector<QPDFObjGen>, std::string> page_tree_objects(QPDF& document);

// Why a new page list could not be set.
struct PageListFailure {
  enum class Kind {
    root_invalid,     // the page-tree root is not a dictionary
    page_unreadable,  // a page could not be read
    page_invalid,     // a page is neither a dictionary nor a stream
  };
  Kind kind = Kind::root_invalid;
  std::string detail;  // qpdf's description, when there is one
};

// Makes `pages`, in order, the page tree of `document`: the children of its
// root `root` (made an indirect object when it was written directly into
// the catalog), each with the root as its parent, in one pass whatever the
// number of pages. Whatever the pages inherited from nodes between them and
// the root must already be set on them. qpdf's page list is read anew.
std::expected<void, PageListFailure> set_page_list(QPDF& document, QPDFObjectHandle root,
                                                   std::span<const QPDFObjectHandle> pages);

}  // namespace velno
