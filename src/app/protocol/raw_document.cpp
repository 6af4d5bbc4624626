/*
 * Serves "/pdf", the current document's raw bytes. When the bytes are held in memory, they are
 * answered under the document lock. Otherwise the path, the file identity and the edits count are
 * copied under the lock, and the file is read after the lock is released. A usable range header
 * yields a 206 with one span, or a 416 when it cannot be satisfied. Without one, the whole
 * document is sent with a 200.
 */
#include "app/protocol/raw_document.hpp"

#include <unistd.h>

#include <cstdint>
#include <limits>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/protocol/byte_range.hpp"
#include "app/protocol/document_source.hpp"
#include "platform/regular_file.hpp"

namespace velno {
namespace {

using ByteRange = std::pair<std::uint64_t, std::uint64_t>;

// A `range` value counts only when every byte is visible ASCII or a tab.
std::optional<std::string_view> usable_range_value(const Request& request) {
  const std::optional<std::string_view> value = request.header("range");
  // A header with any other byte is treated as absent, so that request gets the whole document
  // with a 200 rather than an error.
  if (!value) return std::nullopt;
  for (const char c : *value) {
    const auto byte = static_cast<unsigned char>(c);
    if (!(byte == '\t' || (byte >= 32 && byte <= 126))) return std::nullopt;
  }
  return value;
}

Response unsatisfiable(std::uint64_t total) {
  Response response;
  response.status = 416;
  response.headers = {{"content-type", std::string(kPdfType)},
                      {"accept-ranges", "bytes"},
                      {"content-range", "bytes */" + std::to_string(total)},
                      {"content-disposition", "inline"}};
  response.body = std::vector<std::uint8_t>{};
  return response;
}

Response whole(std::vector<std::uint8_t> body) {
  Response response;
  response.status = 200;
  response.headers = {{"content-type", std::string(kPdfType)},
                      {"accept-ranges", "bytes"},
                      {"content-length", std::to_string(body.size())},
                      {"content-disposition", "inline"}};
  response.body = std::move(body);
  return response;
}

// 206 for the bytes found at `start`; an empty read has nothing to show and is
// answered as unsatisfiable.
Response partial(std::uint64_t start, std::uint64_t total, std::vector<std::uint8_t> body) {
  // For example, a file that shrank below `start` after its size was read gives an empty read and
  // therefore a 416.
  if (body.empty()) return unsatisfiable(total);
  // The range is inclusive. For example, 6 bytes read from start 10 give "bytes 10-15/total".
  const std::uint64_t last = start + body.size() - 1;
  Response response;
  response.status = 206;
  response.headers = {{"content-type", std::string(kPdfType)},
                      {"accept-ranges", "bytes"},
                      {"content-range", "bytes " + std::to_string(start) + "-" +
                                            std::to_string(last) + "/" + std::to_string(total)},
                      {"content-length", std::to_string(body.size())},
                      {"content-disposition", "inline"}};
  response.body = std::move(body);
  return response;
}

Response read_failed(const std::string& reason) { return text_response(500, "PDF read failed: " + reason); }

// A path that is not a regular file (a folder, a FIFO, a device) is answered
// as a file that cannot be opened, before anything reads from it.
Response serve_file(const std::filesystem::path& path, std::optional<std::string_view> range,
                    const std::optional<platform::FileIdentity>& opened, std::uint64_t edits,
                    const FileChangedNotice& file_changed) {
  auto [file, state] = open_document_file(path, opened);
  if (state != DocumentFileState::unchanged) {
    // The notice is told before the answer is built, and it receives the edits count copied
    // together with the path.
    if (file_changed) file_changed(edits);
    return document_file_answer(state);
  }
  if (!file) {
    // A failure when checking the file's status is answered with a 500. A failure to open it is
    // answered with a 404.
    if (file.error().at_status) return text_response(500, "PDF stat failed: " + file.error().reason);
    return text_response(404, "PDF open failed: " + file.error().reason);
  }
  const std::uint64_t total = file->size();

  if (range) {
    const std::optional<ByteRange> wanted = parse_range_header(*range, total);
    // The pair is used as a half-open span [first, second): its difference sizes the buffer. The
    // start must also fit in off_t to be used as a read position.
    if (!wanted || wanted->first > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
      return unsatisfiable(total);
    }
    std::vector<std::uint8_t> body(wanted->second - wanted->first);
    const auto got = platform::read_file_at(*file, wanted->first, body);
    if (!got) return read_failed(got.error().message());
    // A short read, from a file that shrank since its size was taken, trims the body. Its
    // content-range then reports only the bytes actually read.
    body.resize(*got);
    return partial(wanted->first, total, std::move(body));
  }

  auto body = platform::read_whole_file(*file);  // also when it grew since its size was read
  if (!body) return read_failed(body.error().message());
  return whole(std::move(*body));
}

}  // namespace

Response serve_raw_document(DocumentState& state, const Request& request, const FileChangedNotice& file_changed) {
  const std::optional<std::string_view> range = usable_range_value(request);
  std::optional<std::filesystem::path> path;
  std::optional<platform::FileIdentity> opened;
  std::uint64_t edits = 0;
  {
    const std::lock_guard lock(state.mutex);
    if (state.bytes) {
      const std::vector<std::uint8_t>& bytes = *state.bytes;
      const std::uint64_t total = bytes.size();
      // Held bytes are copied into the response while the lock is still held, so an edit cannot
      // change them halfway through.
      if (!range) return whole(bytes);
      const std::optional<ByteRange> wanted = parse_range_header(*range, total);
      if (!wanted) return unsatisfiable(total);
      const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(wanted->first);
      const auto last = bytes.begin() + static_cast<std::ptrdiff_t>(wanted->second);
      return partial(wanted->first, total, std::vector<std::uint8_t>(first, last));
    }
  }
  {
    const std::lock_guard lock(state.mutex);
    path = state.path;
    opened = state.file_identity;
    edits = state.edits;
  }
  // With neither held bytes nor a path, no document is loaded.
  if (!path) return text_response(404, kNoPdfLoaded);
  return serve_file(*path, range, opened, edits, file_changed);
}

}  // namespace velno
