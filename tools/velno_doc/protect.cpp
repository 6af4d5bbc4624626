// velno-doc protect: protect a document with a new password, or again with the
// protection it has, as the two password saves do.
#include "document_requests/document_operations.hpp"
#include "harness/document_files.hpp"
#include "harness/pdfium_choice.hpp"

namespace velno::doc {
namespace {

// Two modes share one result type: --same writes IN again with the protection it has, and
// otherwise IN is protected with --new-password. Either way, a failure is reported once below.
Outcome run_protect(const Arguments& args) {
  auto document = read_document(args.positional()[0]);
  if (!document) return std::unexpected(document.error());
  std::expected<std::vector<std::uint8_t>, Message> protected_bytes;
  if (args.flag("--same")) {
    const std::optional<std::string> password = args.password();
    // --same needs the current password and refuses --new-password; a breach of either rule gets
    // this one message.
    if (!password || args.value("--new-password")) {
      return std::unexpected(usage_error("--same takes --password and no --new-password"));
    }
    protected_bytes = protect_document_again(*helper_jobs_for(args), *document, *password);
  } else {
    // Without --same, the new password is required. --password is optional here and is the
    // password IN is opened with, when it has one.
    const std::optional<std::string> new_password = args.value("--new-password");
    if (!new_password) return std::unexpected(usage_error("--new-password is required"));
    protected_bytes = protect_document(*helper_jobs_for(args), *document, args.password(), *new_password);
  }
  if (!protected_bytes) return std::unexpected(operation_failed(protected_bytes.error()));
  // OUT is written only after protection succeeded.
  return write_document(args.positional()[1], *protected_bytes);
}

}  // namespace

// --password is not in value_options because every subcommand accepts it by convention.
VELNO_DOC_SUBCOMMAND({
    .name = "protect",
    .usage = "IN OUT --new-password P [--password CURRENT] [--in-process] | IN OUT --same --password P "
             "[--in-process]",
    .summary = "protect IN with the new password P (AES-128, every permission) and write OUT; with "
               "--same, write IN again with the protection it has, as Save with Same Password does",
    .value_options = {"--new-password"},
    .flags = {"--same", kInProcessFlag},
    .min_positional = 2,
    .max_positional = 2,
    .run = run_protect,
});

}  // namespace velno::doc
