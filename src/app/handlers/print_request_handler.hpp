#pragma once
// Print requests: the page's "print" message gathers the document and the
// request into a print job, closes the print window when the request came
// from it, and runs the job on a thread of its own (print/print_job.hpp),
// which holds the printer profiles throughout, saves them after a success
// and reports back with PrintDone. The main page shows its printing notice
// meanwhile. A close of the main window waits for the job (it counts among
// the writing jobs) until the whole print is at the printer.
#include "app/handler_context.hpp"
#include "app/user_event.hpp"

namespace velno {

void handle_print_request(HandlerContext& ctx, ev::Print event);

}  // namespace velno
