/*
 * Decides, once and before the web processes start, whether WebKit should paint on the processors
 * and skip compositing, which it should when its GL would be Mesa's software renderer.
 * choose_webkit_painting reads the device directory and the environment into PaintingFacts, and
 * the two pure deciders judge only those facts. It exports each variable they ask for with
 * setenv's overwrite flag off, so a value already in the environment is never replaced.
 */
#include "platform/webkit_painting.hpp"

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "base/ascii_case.hpp"

namespace velno::platform {
namespace {

constexpr const char* kProcessorPainting = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";
constexpr const char* kNoCompositing = "WEBKIT_DISABLE_COMPOSITING_MODE";
constexpr const char* kForcedCompositing = "WEBKIT_FORCE_COMPOSITING_MODE";

// Mesa reads a flag as set unless it is "0", "n", "no", "f" or "false" (in any case).
bool mesa_flag_set(const char* value) {
  if (value == nullptr) return false;
  // Compared ignoring case: "FALSE" or "No" reads as unset, while "yes" or "2" reads as set.
  for (const std::string_view off : {"0", "n", "no", "f", "false"}) {
    if (equals_ignoring_ascii_case(value, off)) return false;
  }
  return true;
}

bool has_render_node() {
  std::error_code ec;
  // The error_code form never throws: a missing or unreadable /dev/dri, or a failing step, ends
  // the loop and gives false, so software GL is assumed.
  for (std::filesystem::directory_iterator it("/dev/dri", ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

// Whether WebKit's GL would be Mesa's software renderer: no graphics device,
// or software GL asked for.
bool software_gl(const PaintingFacts& facts) {
  return !facts.render_node || mesa_flag_set(facts.always_software_gl);
}

}  // namespace

bool paint_on_processors(const PaintingFacts& facts) {
  // Any value counts as the user's choice, "0" included, and leaves painting to them.
  if (facts.processor_painting != nullptr) return false;
  return software_gl(facts);
}

bool composite_off(const PaintingFacts& facts) {
  // Any one of the three variables set, to any value, keeps the decision with the user.
  if (facts.processor_painting != nullptr || facts.no_compositing != nullptr || facts.forced_compositing != nullptr) {
    return false;
  }
  return software_gl(facts);
}

bool webkit_composites(const char* no_compositing) {
  // Unlike mesa_flag_set, only an exact "0" counts as off: "1" or "false" both give false here.
  return no_compositing == nullptr || std::string_view(no_compositing) == "0";
}

void choose_webkit_painting() {
  const PaintingFacts facts{has_render_node(), std::getenv("LIBGL_ALWAYS_SOFTWARE"), std::getenv(kProcessorPainting),
                            std::getenv(kNoCompositing), std::getenv(kForcedCompositing)};
  // Overwrite 0: a value set since the facts were read still wins.
  if (paint_on_processors(facts)) ::setenv(kProcessorPainting, "1", 0);
  if (composite_off(facts)) ::setenv(kNoCompositing, "1", 0);
}

}  // namespace velno::platform
