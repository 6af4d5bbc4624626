// Placeholder translation unit of the platform layer; replaced as the layer grows.
namespace velno::platform {
void platform_layer_linked() {}
}  // namespace velno::platform
