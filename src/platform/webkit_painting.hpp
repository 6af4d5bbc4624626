#pragma once
// Where WebKit's web processes paint the pages: on the graphics processor
// (WebKit's own choice) or on the processors.
namespace velno::platform {

// What the choice looks at. Each text is the variable's value, null when unset.
struct PaintingFacts {
  bool render_node = false;                  // the machine has a graphics device (/dev/dri/renderD*)
  const char* always_software_gl = nullptr;  // LIBGL_ALWAYS_SOFTWARE
  const char* processor_painting = nullptr;  // WEBKIT_SKIA_ENABLE_CPU_RENDERING, the user's own
};

// True when the pages should be painted on the processors: the graphics
// processor would be Mesa's software renderer (no graphics device, or software
// GL asked for), whose shaders took longer to build than the processors take
// to paint the whole window (the window's first frame came some 100 ms later).
// A choice the user made in WEBKIT_SKIA_ENABLE_CPU_RENDERING stays theirs.
bool paint_on_processors(const PaintingFacts& facts);

// Reads the facts and, when paint_on_processors says so, sets
// WEBKIT_SKIA_ENABLE_CPU_RENDERING=1 for the web processes to inherit. It
// changes the environment: call it before any thread starts.
void choose_webkit_painting();

}  // namespace velno::platform
