#pragma once
// Why the desktop's default PDF viewer did not start.
#include <string>

namespace velno::platform {

struct ViewerLaunchError {
  bool none_found = false;  // no application but this program opens PDF files
  std::string message;      // otherwise: why it could not be started
};

}  // namespace velno::platform
