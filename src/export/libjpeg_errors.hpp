#pragma once
// libjpeg's errors as results: its error exit jumps back to the caller's
// setjmp with the message kept, and its warnings are not printed. Between
// the setjmp and the libjpeg calls, keep only plain data alive: the jump
// skips destructors.
//
//   LibjpegErrors errors;
//   cinfo.err = use_libjpeg_errors(errors);
//   if (setjmp(errors.jump) != 0) { /* errors.message */ jpeg_destroy_...(&cinfo); ... }
// jpeglib.h needs the declarations of <cstdio> first.
#include <cstdio>

#include <jpeglib.h>

#include <csetjmp>

namespace velno {

struct LibjpegErrors {
  jpeg_error_mgr manager;  // first: libjpeg's pointer to it is a pointer to this
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// Sets up `errors`; the result goes into the codec's `err`.
jpeg_error_mgr* use_libjpeg_errors(LibjpegErrors& errors);

}  // namespace velno
