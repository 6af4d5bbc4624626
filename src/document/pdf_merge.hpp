#pragma once
// Several PDF files joined into one at the page-tree level, through qpdf.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "base/message.hpp"
#include "helper_wire/operation_table.hpp"

namespace velno {

// Why a merge failed; the caller words it.
struct MergeFailure {
  enum class Kind {
    no_files,           // the list is empty
    parse,              // the first file's catalog or page tree cannot be read
    parse_named,        // `file_name` cannot be loaded (protected ones included)
    no_pages,           // `file_name` has no pages
    invalid_pages_ref,  // the first file's catalog holds /Pages as a direct object
    page_dict_fetch,    // a page could not be read or copied
    page_dict_invalid,  // a page is neither a dictionary nor a stream
    output,             // the result could not be written
  };
  Kind kind = Kind::parse;
  Message reason;         // the program's words for qpdf's failure, when there is one
  std::string file_name;  // for parse_named and no_pages
};

// Joins the files in list order. The first file is the base: its catalog and
// every catalog entry stay; its root page-tree node receives every page of
// every file, in order, as direct children. Each page keeps what it inherited
// from the page tree (media box, crop box, rotation, resources; a page with no
// media box anywhere in its file takes the one on the base's root), and links
// between the pages of one file keep pointing at them (a further file's
// named destinations written out on the copied pages, so that they do not
// depend on its names). The form fields of every further file join the
// base's form, names that clash with earlier ones renamed. The page labels
// are every file's own, moved to where its pages land (a file without labels
// numbered plainly); otherwise only what the base's catalog reaches is
// written (the other files' catalogs are not), empty content streams are
// dropped from the pages, and the objects are numbered from 1. A file that needs a password is refused; one the empty password
// opens is read decrypted, and the result is never protected, whatever the
// place of a protected file in the list. Nothing of a failed merge is returned.
std::expected<std::vector<std::uint8_t>, MergeFailure> join_pdf_documents(
    std::span<const MergeSource> sources);

}  // namespace velno
