#pragma once
// Protections where they are taken off and written (the page helper's
// remove_protection, protect, protect_again and restore_protection
// operations), with qpdf.
#include <expected>
#include <string>

#include "document/run_operation.hpp"
#include "helper_client/helper_jobs.hpp"

namespace velno {

// The document, opened with its own password, without its protection; no
// bytes for one that carries none (it is its own copy).
std::expected<OperationOutcome, Message> run_unprotect(const JobDocument& document, const OperationSteps& steps);
// The document (opened with its own password when protected) under a new password.
std::expected<OperationOutcome, Message> run_protect(const JobDocument& document,
                                                         const DocumentOperation& operation,
                                                         const OperationSteps& steps);
// The document written again with the protection it has, its own password opening it.
std::expected<OperationOutcome, Message> run_protect_again(const JobDocument& document,
                                                               const OperationSteps& steps);
// The call's document (unprotected) written with the protection of the
// operation's first further document, whose password the parameters carry.
std::expected<OperationOutcome, Message> run_restore_protection(const JobDocument& document,
                                                                    const DocumentOperation& operation,
                                                                    const OperationSteps& steps);

}  // namespace velno
