#pragma once
// Where WebKit's web processes paint the pages: on the graphics processor
// (WebKit's own choice) or on the processors.
namespace velno::platform {

// What the choice looks at. Each text is the variable's value, null when unset.
struct PaintingFacts {
  bool render_node = false;                  // the machine has a graphics device (/dev/dri/renderD*)
  const char* always_software_gl = nullptr;  // LIBGL_ALWAYS_SOFTWARE
  const char* processor_painting = nullptr;  // WEBKIT_SKIA_ENABLE_CPU_RENDERING, the user's own
  const char* no_compositing = nullptr;      // WEBKIT_DISABLE_COMPOSITING_MODE, the user's own
  const char* forced_compositing = nullptr;  // WEBKIT_FORCE_COMPOSITING_MODE, the user's own
};

// True when the pages should be painted on the processors: the graphics
// processor would be Mesa's software renderer (no graphics device, or software
// GL asked for), whose shaders took longer to build than the processors take
// to paint the whole window (the window's first frame came some 100 ms later).
// A choice the user made in WEBKIT_SKIA_ENABLE_CPU_RENDERING stays theirs.
bool paint_on_processors(const PaintingFacts& facts);

// True when WebKit should not composite the page's layers: the graphics
// processor would be Mesa's software renderer, on which every composited frame
// is a GL pass on the processors; a page turn took some 80 ms with it, 35 ms
// without. The page uses nothing that needs compositing. A choice the user
// made in WebKit's painting or compositing variables stays theirs (one who
// tunes WebKit's painting decides its compositing too).
bool composite_off(const PaintingFacts& facts);

// True when WebKit composites the page's layers: unless
// WEBKIT_DISABLE_COMPOSITING_MODE is set to anything but "0" (`no_compositing`
// is its value, null when unset). Composited, the page's frames reach the
// window on a path of their own, after the page's script has gone on.
bool webkit_composites(const char* no_compositing);

// Reads the facts and, as paint_on_processors and composite_off say, sets
// WEBKIT_SKIA_ENABLE_CPU_RENDERING=1 and WEBKIT_DISABLE_COMPOSITING_MODE=1
// for the web processes to inherit. It changes the environment: call it
// before any thread starts.
void choose_webkit_painting();

}  // namespace velno::platform
