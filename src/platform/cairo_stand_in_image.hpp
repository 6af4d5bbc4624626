/*
 * Wraps one cairo image surface as a StandInImage. The object owns one reference, which its
 * destructor releases, and copying is deleted so that reference is released only once; surface()
 * lends it without passing ownership.
 */
#pragma once
// A stand-in's page image as a cairo image surface.
#include <cairo.h>

#include "platform/page_stand_in.hpp"

namespace velno::platform {

class CairoStandInImage final : public StandInImage {
 public:
  explicit CairoStandInImage(cairo_surface_t* surface) : surface_(surface) {}
  ~CairoStandInImage() override { cairo_surface_destroy(surface_); }
  CairoStandInImage(const CairoStandInImage&) = delete;
  CairoStandInImage& operator=(const CairoStandInImage&) = delete;

  int pixel_width() const override { return cairo_image_surface_get_width(surface_); }
  int pixel_height() const override { return cairo_image_surface_get_height(surface_); }
  cairo_surface_t* surface() const { return surface_; }

 private:
  cairo_surface_t* surface_;
};

}  // namespace velno::platform
