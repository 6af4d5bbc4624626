/*
 * Checks a newly written document by reopening it and decoding every page's content streams. It
 * blames the document only for damaged pages beyond those its sources already had. reopen tries
 * the given password, then none. content_damage counts the pages whose streams fail to decode.
 * source_damage applies the same count to each source, and only when the result has damage.
 */
#include "document/read_back.hpp"

#include <qpdf/Pl_Discard.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <utility>

#include "document/qpdf_bytes.hpp"

namespace velno {
namespace {

Message unreadable(Message reason) {
  return Message("rt.result_unreadable_detail").with_message("detail", std::move(reason));
}

// The pages whose content does not decode, and the first of them.
struct ContentDamage {
  std::size_t pages = 0;
  std::size_t first = 0;
};

std::expected<std::unique_ptr<QPDF>, Message> reopen(std::span<const std::uint8_t> bytes,
                                                         const std::optional<std::string>& password) {
  // An empty password is skipped. If the password fails, the document is opened without one, and
  // only that second attempt's failure is reported.
  if (password && !password->empty()) {
    if (auto opened = load_qpdf(bytes, password)) return std::move(*opened);
  }
  auto opened = load_qpdf(bytes);
  if (!opened) return std::unexpected(std::move(opened.error().reason));
  return std::move(*opened);
}

ContentDamage content_damage(QPDF& pdf) {
  ContentDamage damage;
  std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
  for (std::size_t i = 0; i < pages.size(); ++i) {
    bool decoded = true;
    try {
      for (QPDFObjectHandle stream : pages[i].getObjectHandle().getPageContents()) {
        Pl_Discard discard;
        // Each stream is decoded fully into a discarding pipeline; the && stops decoding a page's
        // later streams once one has failed.
        decoded = decoded && stream.pipeStreamData(&discard, nullptr, 0, qpdf_dl_specialized, true, false);
      }
    } catch (const std::exception&) {
      // An exception marks only this page as damaged, and the counting goes on with the next page.
      decoded = false;
    }
    // The post-increment tests the count before this page, so first is set only for the first
    // damaged page, one-based. For example, damage on indexes 2 and 4 gives pages 2 and first 3.
    if (!decoded && damage.pages++ == 0) damage.first = i + 1;
  }
  return damage;
}

// The damaged pages of a source; one that does not open has none to count.
std::size_t source_damage(const ReadBackSource& source) {
  auto opened = reopen(source.bytes, source.password);
  if (!opened) return 0;
  try {
    return content_damage(**opened).pages;
  } catch (const std::exception&) {
    // A source that cannot be counted adds nothing, so the result is judged more strictly.
    return 0;
  }
}

}  // namespace

std::expected<void, Message> check_reads_back(std::span<const std::uint8_t> result,
                                                  const std::optional<std::string>& password,
                                                  std::span<const ReadBackSource> sources) {
  auto opened = reopen(result, password);
  if (!opened) return std::unexpected(unreadable(std::move(opened.error())));
  ContentDamage damage;
  try {
    damage = content_damage(**opened);
  } catch (const std::exception& failure) {
    return std::unexpected(unreadable(qpdf_failure_reason(failure)));
  }
  if (damage.pages == 0) return {};
  std::size_t came_with = 0;
  for (const ReadBackSource& source : sources) came_with += source_damage(source);
  // Counts are compared, not which pages: a result with 2 damaged pages passes when its sources
  // together had 2 or more.
  if (damage.pages <= came_with) return {};
  return std::unexpected(
      Message("rt.result_page_unreadable").with_number("page", static_cast<std::int64_t>(damage.first)));
}

}  // namespace velno
