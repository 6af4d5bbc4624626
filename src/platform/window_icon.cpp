/*
 * Decodes the icon image embedded in the program through a GdkPixbufLoader and hands the caller
 * its own reference to the pixbuf, or null when decoding fails.
 */
#include "platform/window_icon.hpp"

#include "base/embedded.hpp"

VELNO_EMBEDDED(velno_window_icon)

namespace velno::platform {

GdkPixbuf* load_window_icon() {
  const auto bytes = velno_embedded_velno_window_icon();
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  GdkPixbuf* icon = nullptr;
  if (gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    icon = gdk_pixbuf_loader_get_pixbuf(loader);
    // The loader owns the pixbuf it returns, so this extra reference keeps the icon alive after
    // the loader is released below.
    if (icon != nullptr) g_object_ref(icon);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  return icon;
}

}  // namespace velno::platform
