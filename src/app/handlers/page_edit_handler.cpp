#include "app/handlers/page_edit_handler.hpp"

#include <algorithm>
#include <mutex>

#include "app/current_pdf.hpp"
#include "app/document_job.hpp"
#include "app/open_document.hpp"
#include "app/page_scripts.hpp"
#include "base/atomic_file.hpp"
#include "document_requests/document_operations.hpp"
#include "document_requests/extract_name.hpp"
#include "document_requests/pdf_rotate.hpp"
#include "i18n/i18n.hpp"

namespace velno {
namespace {

// The rotation, on the job's thread: the document read, then chosen,
// turned and protected again in the page helper, in one call.
JobOutcome<std::vector<std::uint8_t>> rotate_held_document(HelperJobs& jobs, HeldDocument held,
                                                           const ev::Rotate& event) {
  auto current = read_held_document(std::move(held));
  if (!current) return std::unexpected(std::move(current.error()));
  const std::uint32_t page = std::max<std::uint32_t>(event.current_page, 1);
  const ChosenPages pages = event.all_pages ? ChosenPages{true, {}} : ChosenPages{false, {{page, page}}};
  return rotate_pdf(jobs, current->bytes, current->password, pages, event.degrees);
}

// The rotation's outcome, on the loop thread: the rotated document shown, or
// why there is none.
void finish_rotation(HandlerContext& ctx, const std::string& name,
                     JobOutcome<std::vector<std::uint8_t>> rotated, bool current) {
  if (!rotated) {
    ctx.main_webview.evaluate_script(alert_text_script(rotated.error()));
    return;
  }
  if (!current) return;  // told by the job's end
  {
    std::lock_guard lock(ctx.document->mutex);
    ctx.document->bytes = std::move(*rotated);
    ++ctx.document->edits;
    ++ctx.document->content;
  }
  mark_unsaved(ctx);
  ctx.main_webview.evaluate_script(reload_or_set_pdf_file_script(name));
}

// On the job's thread: the pages of the document, without its protection,
// written to `target`.
JobOutcome<void> extract_to_file(HelperJobs& jobs, HeldDocument held, PageSpan pages,
                                 const std::filesystem::path& target) {
  auto current = read_held_document(std::move(held));
  if (!current) return std::unexpected(std::move(current.error()));
  auto extracted = extract_document_pages(jobs, current->bytes, current->password, ChosenPages{false, {pages}});
  if (!extracted) return std::unexpected(std::move(extracted.error()));
  if (auto written = replace_file(target, *extracted); !written) {
    return std::unexpected(Message("rt.save_failed_detail").with_message("detail", std::move(written.error())));
  }
  return {};
}

}  // namespace

void handle_rotate(HandlerContext& ctx, ev::Rotate event) {
  // The page shows its rotation overlay already. Refused while another
  // document job runs, whose end takes the overlay down.
  if (refuse_while_document_job(ctx)) return;
  std::optional<HeldDocument> held;
  if (!refuse_while_recognising(ctx)) held = hold_current_document(ctx);
  if (!held) {
    ctx.main_webview.evaluate_script(document_busy_script(false));
    return;
  }
  const DocumentVersion from = held->version;
  std::string name = held->name.value_or("selected.pdf");
  start_document_job(
      ctx, DocumentJobKind::rotate, from,
      [jobs = ctx.helper_jobs, held = std::move(*held), event]() mutable {
        return rotate_held_document(*jobs, std::move(held), event);
      },
      [name = std::move(name)](HandlerContext& loop, JobOutcome<std::vector<std::uint8_t>> rotated,
                               bool current) {
        finish_rotation(loop, name, std::move(rotated), current);
      });
}

void handle_extract(HandlerContext& ctx, ev::Extract event) {
  if (refuse_while_document_job(ctx)) return;
  std::optional<HeldDocument> held = hold_current_document(ctx);
  if (!held) return;
  PageSpan pages;
  if (event.is_range) {
    const std::uint32_t first = std::max<std::uint32_t>(event.from.value_or(1), 1);
    const std::uint32_t last = event.to ? std::max<std::uint32_t>(*event.to, 1) : first;
    pages = {std::min(first, last), std::max(first, last)};
  } else {
    const std::uint32_t page = std::max<std::uint32_t>(event.current_page, 1);
    pages = {page, page};
  }
  // Pages the document does not have are refused before the file is asked
  // for; without a count read yet, the extraction itself refuses them.
  if (held->page_count && pages.last > *held->page_count) {
    ctx.main_webview.evaluate_script(alert_text_script(page_range_message(*held->page_count)));
    return;
  }
  const std::string proposed = extract_default_file_name(held->name, pages, tr("pdf.extract_prefix"));
  std::optional<std::filesystem::path> target =
      ctx.main_window.choose_pdf_save_path(tr("chooser.save"), save_start_folder(held->path), proposed);
  if (!target) return;
  const DocumentVersion from = held->version;
  // The written file is the outcome, whatever became of the open document meanwhile.
  start_document_job(
      ctx, DocumentJobKind::extract, from,
      [jobs = ctx.helper_jobs, held = std::move(*held), pages, target = std::move(*target)]() mutable {
        return extract_to_file(*jobs, std::move(held), pages, target);
      },
      [](HandlerContext& loop, JobOutcome<void> written, bool) {
        if (!written) loop.main_webview.evaluate_script(alert_text_script(written.error()));
      });
}

}  // namespace velno
