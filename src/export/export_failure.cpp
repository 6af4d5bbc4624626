/*
 * Builds the user's message for a stopped export, adding the written page count only when it is
 * not zero.
 */
#include "export/export_failure.hpp"

namespace velno {

Message export_failure_message(const ExportFailure& failure) {
  if (failure.pages_written == 0) return failure.message;
  return Message("rt.export_stopped_detail")
      .with_message("detail", failure.message)
      .with_number("count", failure.pages_written);
}

}  // namespace velno
