#include "app/handlers/page_commands.hpp"

#include <mutex>

#include "app/current_pdf.hpp"
#include "app/document_job.hpp"
#include "app/open_document.hpp"
#include "app/page_scripts.hpp"
#include "document_requests/document_operations.hpp"
#include "i18n/i18n.hpp"
#include "platform/regular_file.hpp"

namespace velno {
namespace {

// A page edit's result: the new document and the page to show.
struct PageEdit {
  std::vector<std::uint8_t> bytes;
  std::uint32_t current_page = 1;
};

// On the job's thread: the chosen file's pages put into the document, in
// the page helper.
JobOutcome<PageEdit> insert_file(HelperJobs& jobs, HeldDocument held, const std::filesystem::path& chosen,
                                 InsertAt at, std::uint32_t current_page) {
  auto current = read_held_document(std::move(held));
  if (!current) return std::unexpected(std::move(current.error()));
  auto inserted = platform::read_regular_file(chosen);
  if (!inserted) {
    return std::unexpected(
        Message("rt.pdf_read_failed_detail").with_message("detail", std::move(inserted.error())));
  }
  auto result = insert_document_pages(jobs, current->bytes, current->password, *inserted, at, current_page);
  if (!result) return std::unexpected(std::move(result.error()));
  return PageEdit{std::move(result->bytes), result->current_page};
}

JobOutcome<PageEdit> delete_pages(HelperJobs& jobs, HeldDocument held, std::uint32_t current_page,
                                  DeleteMode mode) {
  auto current = read_held_document(std::move(held));
  if (!current) return std::unexpected(std::move(current.error()));
  auto result = delete_document_pages(jobs, current->bytes, current->password, current_page, mode);
  if (!result) return std::unexpected(std::move(result.error()));
  return PageEdit{std::move(result->bytes), result->current_page};
}

// On the loop thread: the edited document becomes the one held in memory,
// and the page shows it at the edit's page; a failure is told. An edit of a
// document that changed meanwhile is dropped (and that told at the job's end).
void finish_page_edit_job(HandlerContext& ctx, JobOutcome<PageEdit> edit, bool current) {
  if (!edit) {
    ctx.main_webview.evaluate_script(alert_text_script(edit.error()));
    return;
  }
  if (!current) return;  // told by the job's end
  {
    std::lock_guard lock(ctx.document->mutex);
    ctx.document->bytes = std::move(edit->bytes);
    ++ctx.document->edits;
    ++ctx.document->content;
  }
  mark_unsaved(ctx);
  const std::uint32_t page = edit->current_page == 0 ? 1 : edit->current_page;
  ctx.current_page->store(page);
  ctx.main_webview.evaluate_script(set_current_page_and_reload_script(page));
}

template <class Work>
void start_page_edit(HandlerContext& ctx, DocumentJobKind kind, DocumentVersion from, Work work) {
  start_document_job(ctx, kind, from, std::move(work),
                     [](HandlerContext& loop, JobOutcome<PageEdit> edit, bool current) {
                       finish_page_edit_job(loop, std::move(edit), current);
                     });
}

}  // namespace

void menu_insert_pages(HandlerContext& ctx, InsertAt at) {
  if (refuse_while_document_job(ctx) || refuse_while_recognising(ctx)) return;
  std::optional<HeldDocument> held = hold_current_document(ctx);
  if (!held) return;
  std::optional<std::filesystem::path> chosen =
      ctx.main_window.choose_pdf_to_open(tr("chooser.open"), save_start_folder(held->path));
  if (!chosen) return;
  // The current page as it is now: the page may have moved on before the dialog opened.
  const std::uint32_t current_page = ctx.current_page->load();
  const DocumentVersion from = held->version;
  start_page_edit(ctx, DocumentJobKind::insert, from,
                  [jobs = ctx.helper_jobs, held = std::move(*held), chosen = std::move(*chosen), at,
                   current_page]() mutable {
                    return insert_file(*jobs, std::move(held), chosen, at, current_page);
                  });
}

void menu_delete_pages(HandlerContext& ctx, DeleteMode mode) {
  if (refuse_while_document_job(ctx) || refuse_while_recognising(ctx)) return;
  std::optional<HeldDocument> held = hold_current_document(ctx);
  if (!held) return;
  const std::uint32_t current_page = ctx.current_page->load();
  const DocumentVersion from = held->version;
  start_page_edit(ctx, DocumentJobKind::delete_pages, from,
                  [jobs = ctx.helper_jobs, held = std::move(*held), current_page, mode]() mutable {
                    return delete_pages(*jobs, std::move(held), current_page, mode);
                  });
}

}  // namespace velno
