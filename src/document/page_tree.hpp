#pragma once
// The page tree read without recursion: qpdf walks it recursively, so a tree
// nested deeply enough ends the program with a stack overflow. Every document
// that src/document loads is checked here first. Only the modules of
// src/document include this header.
#include <qpdf/QPDF.hh>

#include <expected>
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

}  // namespace velno
