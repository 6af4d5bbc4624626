#include "platform/webkit_painting.hpp"

#include <gtest/gtest.h>

namespace velno::platform {
namespace {

TEST(WebKitPainting, OnTheProcessorsOnlyWhereTheGraphicsProcessorWouldBeSoftware) {
  struct Case {
    PaintingFacts facts;
    bool processors;
  };
  const Case cases[] = {
      {{true, nullptr, nullptr}, false},   // a graphics device: WebKit's own choice
      {{false, nullptr, nullptr}, true},   // none: Mesa's software renderer
      {{true, "1", nullptr}, true},        // software GL asked for
      {{true, "", nullptr}, true},         // set, as Mesa reads it
      {{true, "0", nullptr}, false},
      {{true, "False", nullptr}, false},
      {{true, "NO", nullptr}, false},
      {{false, nullptr, "0"}, false},      // the user's own choice, whatever it is
      {{true, "1", "1"}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(paint_on_processors(c.facts), c.processors)
        << "render node " << c.facts.render_node << ", LIBGL_ALWAYS_SOFTWARE "
        << (c.facts.always_software_gl ? c.facts.always_software_gl : "unset") << ", user's "
        << (c.facts.processor_painting ? c.facts.processor_painting : "unset");
  }
}

TEST(WebKitPainting, CompositingOffOnlyWhereTheGraphicsProcessorWouldBeSoftware) {
  struct Case {
    PaintingFacts facts;
    bool off;
  };
  const Case cases[] = {
      {{true, nullptr, nullptr, nullptr, nullptr}, false},  // a graphics device: WebKit's own choice
      {{false, nullptr, nullptr, nullptr, nullptr}, true},  // none: Mesa's software renderer
      {{true, "1", nullptr, nullptr, nullptr}, true},       // software GL asked for
      {{true, "false", nullptr, nullptr, nullptr}, false},
      {{false, nullptr, nullptr, "0", nullptr}, false},     // the user's own choice, whatever it is
      {{false, nullptr, "0", nullptr, nullptr}, false},
      {{false, nullptr, nullptr, nullptr, "1"}, false},
      {{true, "1", nullptr, nullptr, "1"}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(composite_off(c.facts), c.off)
        << "render node " << c.facts.render_node << ", LIBGL_ALWAYS_SOFTWARE "
        << (c.facts.always_software_gl ? c.facts.always_software_gl : "unset") << ", compositing variables "
        << (c.facts.no_compositing ? c.facts.no_compositing : "unset") << " / "
        << (c.facts.forced_compositing ? c.facts.forced_compositing : "unset");
  }
}

}  // namespace
}  // namespace velno::platform
