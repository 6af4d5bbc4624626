#include "document/pdf_extract.hpp"

#include <qpdf/QPDFPageDocumentHelper.hh>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <stdexcept>
#include <vector>

#include "document/left_out_pages.hpp"
#include "document/page_contents.hpp"
#include "document/page_labels.hpp"
#include "document/page_tree.hpp"
#include "document/qpdf_bytes.hpp"

namespace velno {
namespace {

Message empty_list() { return Message("rt.extract_no_pages"); }

Message failed(std::string_view key, Message reason) {
  return Message(std::string(key)).with_message("detail", std::move(reason));
}

// The runs of consecutive pages that stay when the pages whose 1-based
// numbers are in `removed` (ascending) leave a document of `count` pages.
std::vector<LabelledPart> kept_runs(QPDF& pdf, std::size_t count, const PageNumbers& removed) {
  std::vector<LabelledPart> runs;
  std::size_t next = 0;  // the first page (from 0) not yet in a run
  auto run_to = [&](std::size_t end) {
    if (end > next) runs.push_back({&pdf, next, end - next});
  };
  for (const std::uint32_t number : removed) {
    run_to(number - 1);
    next = number;
  }
  run_to(count);
  return runs;
}

// Deletes the pages whose 1-based numbers are in `removed` (ascending) from
// the document's `pages`: the others become the page tree at once, with the
// labels they showed, and the removed ones leave nothing behind.
void delete_pages(QPDF& pdf, const std::vector<QPDFPageObjectHelper>& pages,
                  const PageNumbers& removed) {
  // What the pages inherit stays with the kept ones once the tree is flat.
  QPDFPageDocumentHelper(pdf).pushInheritedAttributesToPage();
  std::vector<QPDFObjectHandle> kept;
  std::vector<QPDFObjectHandle> left_out;
  kept.reserve(pages.size() - removed.size());
  left_out.reserve(removed.size());
  auto next_removed = removed.begin();
  for (std::uint32_t number = 1; number <= pages.size(); ++number) {
    if (next_removed != removed.end() && *next_removed == number) {
      ++next_removed;
      left_out.push_back(pages[number - 1].getObjectHandle());
    } else {
      kept.push_back(pages[number - 1].getObjectHandle());
    }
  }
  auto listed = set_page_list(pdf, pdf.getRoot().getKey("/Pages"), kept);
  if (!listed) {
    throw std::runtime_error(listed.error().detail.empty() ? "a page is not a dictionary"
                                                           : listed.error().detail);
  }
  const std::vector<LabelledPart> runs = kept_runs(pdf, pages.size(), removed);
  set_joined_page_labels(pdf, runs);
  forget_left_out_pages(pdf, kept, left_out);
  drop_empty_contents(kept);
}

}  // namespace

std::expected<std::vector<std::uint8_t>, Message> extract_chosen_pages(
    std::span<const std::uint8_t> document, const PageChoice& choose) {
  auto loaded = load_qpdf(document);
  if (!loaded) return std::unexpected(failed("rt.pdf_parse_failed_detail", std::move(loaded.error().reason)));
  QPDF& pdf = **loaded;
  PageNumbers removed;
  try {
    const std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
    if (pages.empty()) return std::unexpected(Message("rt.pdf_no_pages"));
    const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(pages.size(), UINT32_MAX));
    const auto keep = choose(n);
    if (!keep) return std::unexpected(keep.error());
    removed = collect_pages_not_in_set(n, std::set<std::uint32_t>(keep->begin(), keep->end()));
    if (!removed.empty()) delete_pages(pdf, pages, removed);
  } catch (const std::exception& failure) {
    return std::unexpected(failed("rt.pdf_parse_failed_detail", qpdf_failure_reason(failure)));
  }
  auto saved = save_qpdf(pdf, [&](QPDFWriter& writer) {
    // Nothing removed: the document as loaded, unused objects included.
    if (removed.empty()) writer.setPreserveUnreferencedObjects(true);
  });
  if (!saved) return std::unexpected(failed("rt.extracted_pdf_failed_detail", Message::unexpected(std::move(saved.error()))));
  return std::move(*saved);
}

std::expected<std::vector<std::uint8_t>, Message> extract_pages(
    std::span<const std::uint8_t> document, const PageNumbers& pages) {
  if (pages.empty()) return std::unexpected(empty_list());
  const PageNumbers keep = distinct_pages(pages);
  // Only zeros: keeping them would delete every page.
  if (keep.empty()) return std::unexpected(empty_list());
  return extract_chosen_pages(document,
                              [&](std::uint32_t n) -> std::expected<PageNumbers, Message> {
                                if (keep.back() > n) return std::unexpected(page_range_message(n));
                                return keep;
                              });
}

std::expected<std::vector<std::uint8_t>, Message> extract_pages(
    std::span<const std::uint8_t> document, PageSpan pages) {
  const std::uint32_t first = std::max<std::uint32_t>(pages.first, 1);
  const std::uint32_t last = std::max(first, pages.last);
  return extract_chosen_pages(document,
                              [&](std::uint32_t n) -> std::expected<PageNumbers, Message> {
                                if (last > n) return std::unexpected(page_range_message(n));
                                PageNumbers keep;
                                keep.reserve(last - first + 1);
                                for (std::uint32_t page = first; page <= last && page != 0; ++page)
                                  keep.push_back(page);
                                return keep;
                              });
}

}  // namespace velno
