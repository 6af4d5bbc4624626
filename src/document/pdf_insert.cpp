#include "document/pdf_insert.hpp"

#include <qpdf/QPDFPageDocumentHelper.hh>

#include <algorithm>
#include <functional>
#include <limits>

#include "document/page_copy.hpp"
#include "document/page_labels.hpp"
#include "document/page_tree.hpp"
#include "document/qpdf_bytes.hpp"

namespace velno {
namespace {

constexpr std::uint32_t kMaxPage = std::numeric_limits<std::uint32_t>::max();

std::uint32_t saturated(std::uint64_t value) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, kMaxPage));
}

// The current page (1 when none was reported) but at most the page count.
std::uint32_t anchor_page(std::uint32_t current_page, std::uint32_t page_count) {
  return std::min(std::max<std::uint32_t>(current_page, 1), page_count);
}

Message position_error(std::uint32_t page_count) {
  return Message("rt.insert_position_invalid").with_number("count", std::int64_t{page_count} + 1);
}

// The key's message with `reason` as its {detail}.
Message failed(std::string_view key, Message reason) {
  return Message(std::string(key)).with_message("detail", std::move(reason));
}

// A damaged part of a file, qpdf's words (or the program's) as the detail.
Message damage(std::string words) { return Message("detail.damaged").with_detail(std::move(words)); }

// The document's pages in page-tree order; the reason names a tree qpdf cannot read.
std::expected<std::vector<QPDFPageObjectHelper>, Message> pages_of(QPDF& pdf) {
  try {
    return QPDFPageDocumentHelper(pdf).getAllPages();
  } catch (const std::exception& failure) {
    return std::unexpected(qpdf_failure_reason(failure));
  }
}

// Copies every page of `other` into `base` before page `position` (or at the
// end for n + 1), with its form fields, and makes the new page list the
// base's page tree at once. Both sides first get what their pages inherit set
// on the pages themselves (the tree becomes flat); an inserted page with no
// media box anywhere in its own file gets the one that was on the base's root.
std::expected<void, Message> add_pages(QPDF& base,
                                           const std::vector<QPDFPageObjectHelper>& base_pages,
                                           QPDFObjectHandle root, QPDF& other,
                                           std::uint32_t position) {
  std::vector<QPDFObjectHandle> order;
  try {
    const QPDFObjectHandle media_box = root_media_box(base);
    pages_with_inherited_attributes(base);
    const std::vector<QPDFObjectHandle> copies =
        copy_pages_into(base, other, pages_with_inherited_attributes(other), media_box);
    order.reserve(base_pages.size() + copies.size());
    const std::size_t before = std::min<std::size_t>(position - 1, base_pages.size());
    for (std::size_t i = 0; i < before; ++i) order.push_back(base_pages[i].getObjectHandle());
    order.insert(order.end(), copies.begin(), copies.end());
    for (std::size_t i = before; i < base_pages.size(); ++i)
      order.push_back(base_pages[i].getObjectHandle());
  } catch (const std::exception& failure) {
    return std::unexpected(failed("rt.page_dict_fetch_failed_detail", qpdf_failure_reason(failure)));
  }
  auto listed = set_page_list(base, root, order);
  if (listed) return {};
  switch (listed.error().kind) {
    case PageListFailure::Kind::page_invalid:
      return std::unexpected(Message("msg.merge.page_dict_invalid"));
    case PageListFailure::Kind::page_unreadable:
      return std::unexpected(failed("rt.page_dict_fetch_failed_detail", damage(std::move(listed.error().detail))));
    case PageListFailure::Kind::root_invalid:
      break;
  }
  return std::unexpected(failed("rt.pdf_parse_failed_detail", damage(std::move(listed.error().detail))));
}

// insert_pdf_pages with the position chosen once the base's page count is known.
std::expected<InsertedPdf, Message> insert_with(
    std::span<const std::uint8_t> base_bytes, std::span<const std::uint8_t> inserted_bytes,
    const std::function<std::uint32_t(std::uint32_t)>& choose_position) {
  // Both documents read their objects from these bytes, lazily, until the
  // writer is done: the spans and both QPDF objects outlive the write below.
  auto base = load_qpdf(base_bytes);
  if (!base) return std::unexpected(failed("rt.pdf_parse_failed_detail", std::move(base.error().reason)));
  auto base_pages = pages_of(**base);
  if (!base_pages) return std::unexpected(failed("rt.pdf_parse_failed_detail", std::move(base_pages.error())));
  const std::uint32_t n = saturated(base_pages->size());
  if (n == 0) return std::unexpected(Message("rt.pdf_no_pages"));

  auto other = load_qpdf(inserted_bytes);
  if (!other) return std::unexpected(failed("rt.insert_pdf_parse_failed_detail", std::move(other.error().reason)));
  auto other_pages = pages_of(**other);
  if (!other_pages) {
    return std::unexpected(failed("rt.insert_pdf_parse_failed_detail", std::move(other_pages.error())));
  }
  const std::uint32_t k = saturated(other_pages->size());
  if (k == 0) return std::unexpected(Message("rt.insert_pdf_no_pages"));

  const std::uint32_t position = choose_position(n);
  if (position == 0 || position > std::uint64_t{n} + 1) return std::unexpected(position_error(n));

  QPDFObjectHandle tree;
  try {
    tree = (*base)->getRoot().getKey("/Pages");
    if (!tree.isIndirect()) return std::unexpected(Message("msg.merge.invalid_pages_ref"));
    if (!tree.isDictionary()) {
      return std::unexpected(failed("rt.pdf_parse_failed_detail", damage("the page tree root is not a dictionary")));
    }
  } catch (const std::exception& failure) {
    return std::unexpected(failed("rt.pdf_parse_failed_detail", qpdf_failure_reason(failure)));
  }

  if (auto added = add_pages(**base, *base_pages, tree, **other, position); !added) {
    return std::unexpected(added.error());
  }
  auto all_pages = pages_of(**base);
  if (!all_pages || all_pages->size() != std::uint64_t{n} + k) {
    return std::unexpected(Message("rt.page_info_failed"));
  }
  // Every page shows the label it showed in its own file.
  const std::size_t before = position - 1;
  const LabelledPart parts[] = {
      {base->get(), 0, before}, {other->get(), 0, k}, {base->get(), before, n - before}};
  set_joined_page_labels(**base, parts);
  // Only what the catalog reaches is written: the second file's catalog and
  // page-tree nodes, and the base's former intermediate nodes, stay behind.
  auto saved = save_qpdf(**base);
  if (!saved) return std::unexpected(failed("rt.inserted_pdf_failed_detail", Message::unexpected(std::move(saved.error()))));
  return InsertedPdf{std::move(*saved), k};
}

}  // namespace

std::expected<InsertedPdf, Message> insert_pdf_pages(std::span<const std::uint8_t> base,
                                                         std::span<const std::uint8_t> inserted,
                                                         std::uint32_t position) {
  return insert_with(base, inserted, [position](std::uint32_t) { return position; });
}

std::uint32_t insert_position(InsertAt at, std::uint32_t current_page, std::uint32_t page_count) {
  const std::uint32_t anchor = anchor_page(current_page, page_count);
  switch (at) {
    case InsertAt::before_current:
      return anchor;
    case InsertAt::after_current:
      return saturated(std::uint64_t{anchor} + 1);
    case InsertAt::before_first:
      return 1;
    case InsertAt::after_last:
      return saturated(std::uint64_t{page_count} + 1);
  }
  return anchor;
}

std::uint32_t current_page_after_insert(std::uint32_t position, std::uint32_t anchor,
                                        std::uint32_t inserted) {
  return position <= anchor ? saturated(std::uint64_t{anchor} + inserted) : anchor;
}

std::expected<PagesInserted, Message> insert_pages_at(std::span<const std::uint8_t> base,
                                                          std::span<const std::uint8_t> inserted,
                                                          InsertAt at, std::uint32_t current_page) {
  std::uint32_t anchor = 1;
  std::uint32_t position = 1;
  auto result = insert_with(base, inserted, [&](std::uint32_t n) {
    anchor = anchor_page(current_page, n);
    position = insert_position(at, current_page, n);
    return position;
  });
  if (!result) return std::unexpected(result.error());
  return PagesInserted{std::move(result->bytes),
                       current_page_after_insert(position, anchor, result->inserted)};
}

}  // namespace velno
