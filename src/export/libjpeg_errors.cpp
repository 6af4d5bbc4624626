/*
 * Sets up libjpeg error handling so a fatal error formats its text into the caller's LibjpegErrors
 * and longjmps back to its setjmp, while warnings are dropped.
 */
#include "export/libjpeg_errors.hpp"

namespace velno {
namespace {

[[noreturn]] void on_error(j_common_ptr cinfo) {
  // The cast holds because the error manager is the first member of LibjpegErrors.
  auto* errors = reinterpret_cast<LibjpegErrors*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, errors->message);
  std::longjmp(errors->jump, 1);
}

// A warning does not stop the codec.
void on_message(j_common_ptr) {}

}  // namespace

jpeg_error_mgr* use_libjpeg_errors(LibjpegErrors& errors) {
  errors.message[0] = '\0';
  jpeg_error_mgr* manager = jpeg_std_error(&errors.manager);
  manager->error_exit = on_error;
  manager->output_message = on_message;
  return manager;
}

}  // namespace velno
