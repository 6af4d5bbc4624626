#include "document/pdf_merge.hpp"

#include <qpdf/QPDFPageDocumentHelper.hh>

#include <memory>
#include <utility>

#include "document/page_contents.hpp"
#include "document/qpdf_bytes.hpp"

namespace velno {
namespace {

using Kind = MergeFailure::Kind;

// While a file's pages are copied they carry this type instead of /Page: qpdf
// copies a page object as such only at the top of a copy and leaves a
// reference to any other page as null, which would cut the links from one
// page of the file to a later one.
const std::string kCopyingType = "/VelnoMergedPage";

std::unexpected<MergeFailure> failure(Kind kind, std::string detail = {},
                                      std::string file_name = {}) {
  return std::unexpected(MergeFailure{kind, std::move(detail), std::move(file_name)});
}

struct LoadedSource {
  std::unique_ptr<QPDF> pdf;
  std::vector<QPDFObjectHandle> pages;  // in page-tree order
};

// Loads one file with its pages, each of which then holds what it inherited.
std::expected<LoadedSource, MergeFailure> load_source(const MergeSource& source) {
  auto loaded = load_qpdf(source.data);
  if (!loaded) return failure(Kind::parse_named, loaded.error().message, source.name);
  LoadedSource result{std::move(*loaded), {}};
  try {
    QPDFPageDocumentHelper helper(*result.pdf);
    helper.pushInheritedAttributesToPage();
    for (QPDFPageObjectHelper& page : helper.getAllPages())
      result.pages.push_back(page.getObjectHandle());
  } catch (const std::exception& e) {
    return failure(Kind::parse_named, qpdf_failure_text(e), source.name);
  }
  if (result.pages.empty()) return failure(Kind::no_pages, {}, source.name);
  return result;
}

// The first file's root page-tree node; it must be an indirect dictionary.
std::expected<QPDFObjectHandle, MergeFailure> page_tree_root(QPDF& base) {
  try {
    QPDFObjectHandle catalog = base.getRoot();
    if (!catalog.isDictionary()) return failure(Kind::parse, "the document has no catalog");
    if (!catalog.hasKey("/Pages")) return failure(Kind::parse, "the catalog has no /Pages entry");
    QPDFObjectHandle root = catalog.getKey("/Pages");
    if (!root.isIndirect()) return failure(Kind::invalid_pages_ref);
    return root;
  } catch (const std::exception& e) {
    return failure(Kind::parse, qpdf_failure_text(e));
  }
}

// Copies a further file's pages into the base, in order, and appends them to `collected`.
std::expected<void, MergeFailure> copy_pages(QPDF& base, LoadedSource& source,
                                             std::vector<QPDFObjectHandle>& collected) {
  try {
    for (QPDFObjectHandle& page : source.pages)
      page.replaceKey("/Type", QPDFObjectHandle::newName(kCopyingType));
    for (QPDFObjectHandle& page : source.pages) {
      QPDFObjectHandle copy = base.copyForeignObject(page);
      copy.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
      collected.push_back(copy);
    }
    return {};
  } catch (const std::exception& e) {
    return failure(Kind::page_dict_fetch, qpdf_failure_text(e));
  }
}

// Makes every collected page a direct child of `root`.
std::expected<void, MergeFailure> hang_pages(QPDF& base, QPDFObjectHandle root,
                                             const std::vector<QPDFObjectHandle>& pages) {
  try {
    if (!root.isDictionary()) return failure(Kind::parse, "the page tree root is not a dictionary");
    QPDFObjectHandle kids = QPDFObjectHandle::newArray();
    for (const QPDFObjectHandle& page : pages) kids.appendItem(page);
    root.replaceKey("/Kids", kids);
    root.replaceKey("/Count", QPDFObjectHandle::newInteger(static_cast<long long>(pages.size())));
  } catch (const std::exception& e) {
    return failure(Kind::parse, qpdf_failure_text(e));
  }
  for (QPDFObjectHandle page : pages) {
    try {
      if (page.isStream()) page = page.getDict();
      if (!page.isDictionary()) return failure(Kind::page_dict_invalid);
      page.replaceKey("/Parent", root);
      drop_empty_contents(page);
    } catch (const std::exception& e) {
      return failure(Kind::page_dict_fetch, qpdf_failure_text(e));
    }
  }
  try {
    base.updateAllPagesCache();
  } catch (const std::exception& e) {
    return failure(Kind::parse, qpdf_failure_text(e));
  }
  return {};
}

}  // namespace

std::expected<std::vector<std::uint8_t>, MergeFailure> join_pdf_documents(
    std::span<const MergeSource> sources) {
  if (sources.empty()) return failure(Kind::no_files);
  // Every file's objects are read lazily from its bytes, until the writer is
  // done: the loaded files live until the end of this function.
  auto first = load_source(sources.front());
  if (!first) return std::unexpected(first.error());
  QPDF& base = *first->pdf;
  auto root = page_tree_root(base);
  if (!root) return std::unexpected(root.error());

  std::vector<LoadedSource> others;
  others.reserve(sources.size() - 1);
  std::vector<QPDFObjectHandle> collected = first->pages;
  for (const MergeSource& source : sources.subspan(1)) {
    auto loaded = load_source(source);
    if (!loaded) return std::unexpected(loaded.error());
    others.push_back(std::move(*loaded));
    if (auto copied = copy_pages(base, others.back(), collected); !copied)
      return std::unexpected(copied.error());
  }
  if (auto hung = hang_pages(base, *root, collected); !hung) return std::unexpected(hung.error());

  auto saved = save_qpdf(base);
  if (!saved) return failure(Kind::output, saved.error());
  return std::move(*saved);
}

}  // namespace velno
