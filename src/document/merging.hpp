#pragma once
// The merge where it runs (the page helper's merge_files operation): the
// files joined with qpdf, every failure a message of the merge window's.
#include <expected>
#include <string>

#include "base/message.hpp"
#include "document/pdf_merge.hpp"
#include "document/run_operation.hpp"
#include "helper_client/helper_jobs.hpp"

namespace velno {

// The message of a failed merge.
Message merge_failure_message(const MergeFailure& failure);

// The call's document is the first file, the operation's further documents
// the others; the parameters name them all. Reports the page count of them all.
std::expected<OperationOutcome, Message> run_merge(const JobDocument& document,
                                                       const DocumentOperation& operation,
                                                       const OperationSteps& steps);

}  // namespace velno
