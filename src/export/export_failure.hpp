#pragma once
// What the user reads when an image export stopped.
#include "base/message.hpp"
#include "export/export_images.hpp"

namespace velno {

// The reason, and how many pages the export wrote when there are any.
Message export_failure_message(const ExportFailure& failure);

}  // namespace velno
