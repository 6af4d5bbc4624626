#include "document/pdf_merge.hpp"

#include <memory>
#include <utility>

#include "document/page_contents.hpp"
#include "document/page_copy.hpp"
#include "document/page_labels.hpp"
#include "document/page_tree.hpp"
#include "document/qpdf_bytes.hpp"

namespace velno {
namespace {

using Kind = MergeFailure::Kind;

std::unexpected<MergeFailure> failure(Kind kind, Message reason = {}, std::string file_name = {}) {
  return std::unexpected(MergeFailure{kind, std::move(reason), std::move(file_name)});
}

// A damaged part of a file, qpdf's words (or the program's) as the detail.
Message damage(std::string words) { return Message("detail.damaged").with_detail(std::move(words)); }

struct LoadedSource {
  std::unique_ptr<QPDF> pdf;
  std::vector<QPDFObjectHandle> pages;  // in page-tree order
  QPDFObjectHandle root_media_box;      // as the file had it, or null
};

// Loads one file with its pages, each of which then holds what it inherited.
std::expected<LoadedSource, MergeFailure> load_source(const MergeSource& source) {
  auto loaded = load_qpdf(source.data);
  if (!loaded) return failure(Kind::parse_named, std::move(loaded.error().reason), source.name);
  LoadedSource result{std::move(*loaded), {}, {}};
  try {
    result.root_media_box = root_media_box(*result.pdf);
    result.pages = pages_with_inherited_attributes(*result.pdf);
  } catch (const std::exception& e) {
    return failure(Kind::parse_named, qpdf_failure_reason(e), source.name);
  }
  if (result.pages.empty()) return failure(Kind::no_pages, {}, source.name);
  return result;
}

// The first file's root page-tree node; it must be an indirect dictionary.
std::expected<QPDFObjectHandle, MergeFailure> page_tree_root(QPDF& base) {
  try {
    QPDFObjectHandle catalog = base.getRoot();
    if (!catalog.isDictionary()) return failure(Kind::parse, damage("the document has no catalog"));
    if (!catalog.hasKey("/Pages")) return failure(Kind::parse, damage("the catalog has no /Pages entry"));
    QPDFObjectHandle root = catalog.getKey("/Pages");
    if (!root.isIndirect()) return failure(Kind::invalid_pages_ref);
    return root;
  } catch (const std::exception& e) {
    return failure(Kind::parse, qpdf_failure_reason(e));
  }
}

// Copies a further file's pages into the first, in order, with their form
// fields, and appends them to `collected`; a page with no media box in its own
// file gets the one on the first file's root.
std::expected<void, MergeFailure> copy_pages(LoadedSource& first, LoadedSource& source,
                                             std::vector<QPDFObjectHandle>& collected) {
  try {
    const std::vector<QPDFObjectHandle> copies =
        copy_pages_into(*first.pdf, *source.pdf, source.pages, first.root_media_box);
    collected.insert(collected.end(), copies.begin(), copies.end());
    return {};
  } catch (const std::exception& e) {
    return failure(Kind::page_dict_fetch, qpdf_failure_reason(e));
  }
}

// Makes every collected page a direct child of `root`.
std::expected<void, MergeFailure> hang_pages(QPDF& base, QPDFObjectHandle root,
                                             const std::vector<QPDFObjectHandle>& pages) {
  if (auto hung = set_page_list(base, root, pages); !hung) {
    switch (hung.error().kind) {
      case PageListFailure::Kind::root_invalid:
        return failure(Kind::parse, damage(std::move(hung.error().detail)));
      case PageListFailure::Kind::page_unreadable:
        return failure(Kind::page_dict_fetch, damage(std::move(hung.error().detail)));
      case PageListFailure::Kind::page_invalid:
        return failure(Kind::page_dict_invalid);
    }
  }
  try {
    drop_empty_contents(pages);
  } catch (const std::exception& e) {
    return failure(Kind::page_dict_fetch, qpdf_failure_reason(e));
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
    if (auto copied = copy_pages(*first, others.back(), collected); !copied)
      return std::unexpected(copied.error());
  }
  if (auto hung = hang_pages(base, *root, collected); !hung) return std::unexpected(hung.error());
  std::vector<LabelledPart> parts{{first->pdf.get(), 0, first->pages.size()}};
  for (const LoadedSource& other : others) parts.push_back({other.pdf.get(), 0, other.pages.size()});
  set_joined_page_labels(base, parts);

  // A merge is a copy: never protected, whether the first file was or not.
  auto saved = save_qpdf(base, [](QPDFWriter& writer) { writer.setPreserveEncryption(false); });
  if (!saved) return failure(Kind::output, Message::unexpected(std::move(saved.error())));
  return std::move(*saved);
}

}  // namespace velno
