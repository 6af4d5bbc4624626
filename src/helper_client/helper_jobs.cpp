/*
 * Seals document bytes into one shared memory file, turns a helper job's failure stage into a
 * keyed message, and keeps one shared pixel buffer that is replaced only when a page needs more
 * bytes than it holds.
 */
#include "helper_client/helper_jobs.hpp"

#include <utility>

#include "platform/available_memory.hpp"

namespace velno {

std::expected<JobDocument, std::string> seal_job_document(std::span<const std::uint8_t> bytes,
                                                          std::optional<std::string> password) {
  // A sealing failure's text is handed back unchanged.
  auto file = platform::SealedMemoryFile::create(bytes);
  if (!file) return std::unexpected(file.error());
  return JobDocument{std::make_shared<const platform::SealedMemoryFile>(std::move(*file)), std::move(password)};
}

Message job_error_message(const HelperJobError& error, const JobErrorKeys& keys,
                          std::optional<std::uint32_t> page_number) {
  std::string_view key;
  switch (error.stage) {
    case HelperJobError::Stage::load:
      key = keys.load;
      break;
    case HelperJobError::Stage::open:
      key = keys.open;
      break;
    case HelperJobError::Stage::page:
      key = keys.page;
      break;
    case HelperJobError::Stage::render:
      key = keys.render;
      break;
    case HelperJobError::Stage::done:
      break;
  }
  // Stage::done, or a stage whose key is empty, gives the reason alone.
  if (key.empty()) return error.message;
  Message message{std::string(key)};
  if (page_number) message.with_number("page", *page_number);
  return std::move(message).with_message("detail", error.message);
}

std::string pixel_size_text(std::uint32_t width, std::uint32_t height) {
  return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

std::expected<RenderTarget, Message> RenderBuffer::reserve(std::uint32_t width, std::uint32_t height) {
  const std::uint64_t stride = std::uint64_t{width} * 4;
  const std::uint64_t bytes = stride * height;
  const auto too_large = [&](std::string_view why = {}) {
    // Megabytes are rounded up: 1653 x 2339 needs 15,465,468 bytes, shown as 16 MB.
    std::string text = "not enough memory for a page image of " + pixel_size_text(width, height) + " (" +
                       std::to_string((bytes + 999'999) / 1'000'000) + " MB)";
    if (!why.empty()) text += ": " + std::string(why);
    return std::unexpected(Message("detail.out_of_memory").with_detail(std::move(text)));
  };
  // RenderTarget keeps its stride in 32 bits.
  if (stride > UINT32_MAX) return too_large();
  if (bytes > buffer_.size()) {
    // The old buffer is freed before the new one is made, so both are never held at once; a
    // failure leaves pixels() empty.
    buffer_ = platform::SharedMemoryBuffer();
    used_ = 0;
    const std::optional<std::uint64_t> available = platform::available_memory_bytes();
    // When the available memory is unknown, the allocation is tried anyway.
    if (available && bytes > *available) return too_large();
    auto made = platform::SharedMemoryBuffer::create(static_cast<std::size_t>(bytes));
    if (!made) return too_large(made.error());
    buffer_ = std::move(*made);
  }
  // A smaller page reuses the larger buffer; used_ bounds what pixels() shows.
  used_ = static_cast<std::size_t>(bytes);
  return RenderTarget{width, height, static_cast<std::uint32_t>(stride), &buffer_};
}

}  // namespace velno
