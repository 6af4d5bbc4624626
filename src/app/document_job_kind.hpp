#pragma once
// What a document job does, for the rules that depend on it: an edit counts
// as an unsaved change while it runs, a job that writes one of the user's
// files is waited for at the end, and an outcome that no longer fits the
// document is told in the words of its kind.
#include <optional>
#include <string_view>

namespace velno {

enum class DocumentJobKind {
  rotate,
  insert,
  delete_pages,
  extract,
  save,
  save_as,
  password_save,
  // The recognised document, without the protection a Save As took off the
  // open document while recognition ran.
  recognised_unprotect,
};

// The job changes the open document (its outcome is an unsaved change).
constexpr bool changes_document(DocumentJobKind kind) {
  return kind == DocumentJobKind::rotate || kind == DocumentJobKind::insert ||
         kind == DocumentJobKind::delete_pages || kind == DocumentJobKind::recognised_unprotect;
}

// The job writes a file the user chose.
constexpr bool writes_file(DocumentJobKind kind) {
  return kind == DocumentJobKind::extract || kind == DocumentJobKind::save || kind == DocumentJobKind::save_as ||
         kind == DocumentJobKind::password_save;
}

// The dictionary key of what the user is told when the job succeeded but the
// open document changed meanwhile, so that its outcome was not applied; none
// where nothing is left to apply (an extraction's file is its whole outcome)
// or the command tells it itself (recognition).
constexpr std::optional<std::string_view> stale_outcome_key(DocumentJobKind kind) {
  switch (kind) {
    case DocumentJobKind::rotate:
      return "job.stale.rotate";
    case DocumentJobKind::insert:
      return "job.stale.insert";
    case DocumentJobKind::delete_pages:
      return "job.stale.delete";
    case DocumentJobKind::save:
      return "job.stale.save";
    case DocumentJobKind::save_as:
      return "job.stale.save_as";
    case DocumentJobKind::password_save:
      return "job.stale.password_save";
    case DocumentJobKind::extract:
    case DocumentJobKind::recognised_unprotect:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace velno
