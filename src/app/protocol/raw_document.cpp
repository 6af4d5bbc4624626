#include "app/protocol/raw_document.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <expected>
#include <limits>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "app/protocol/byte_range.hpp"
#include "app/protocol/document_source.hpp"

namespace velno {
namespace {

using ByteRange = std::pair<std::uint64_t, std::uint64_t>;

std::string system_text(int error) { return std::system_category().message(error); }

// A `range` value counts only when every byte is visible ASCII or a tab.
std::optional<std::string_view> usable_range_value(const Request& request) {
  const std::optional<std::string_view> value = request.header("range");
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
  if (body.empty()) return unsatisfiable(total);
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

class OpenFile {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() { ::close(fd_); }
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Reads from `offset` until `buffer` is full or the file ends; the number of
// bytes read, or the system error of a failed read.
std::expected<std::size_t, int> read_at(int fd, std::uint64_t offset, std::vector<std::uint8_t>& buffer) {
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    const ssize_t got = ::pread(fd, buffer.data() + filled, buffer.size() - filled,
                                static_cast<off_t>(offset + filled));
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  return filled;
}

Response read_failed(int error) { return text_response(500, "PDF read failed: " + system_text(error)); }

Response serve_file(const std::filesystem::path& path, std::optional<std::string_view> range) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text_response(404, "PDF open failed: " + system_text(errno));
  const OpenFile file(fd);
  struct stat info {};
  if (::fstat(file.fd(), &info) != 0) return text_response(500, "PDF stat failed: " + system_text(errno));
  const auto total = static_cast<std::uint64_t>(info.st_size);

  if (range) {
    const std::optional<ByteRange> wanted = parse_range_header(*range, total);
    if (!wanted || wanted->first > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
      return unsatisfiable(total);
    }
    std::vector<std::uint8_t> body(wanted->second - wanted->first);
    const auto got = read_at(file.fd(), wanted->first, body);
    if (!got) return read_failed(got.error());
    body.resize(*got);
    return partial(wanted->first, total, std::move(body));
  }

  // The whole file, also when it grew since its length was read.
  std::vector<std::uint8_t> body(total);
  std::size_t filled = 0;
  for (;;) {
    if (filled == body.size()) body.resize(body.size() + 64 * 1024);
    const ssize_t got = ::pread(file.fd(), body.data() + filled, body.size() - filled,
                                static_cast<off_t>(filled));
    if (got < 0) {
      if (errno == EINTR) continue;
      return read_failed(errno);
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  body.resize(filled);
  return whole(std::move(body));
}

}  // namespace

Response serve_raw_document(DocumentState& state, const Request& request) {
  const std::optional<std::string_view> range = usable_range_value(request);
  std::optional<std::filesystem::path> path;
  {
    const std::lock_guard lock(state.mutex);
    if (state.bytes) {
      const std::vector<std::uint8_t>& bytes = *state.bytes;
      const std::uint64_t total = bytes.size();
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
  }
  if (!path) return text_response(404, kNoPdfLoaded);
  return serve_file(*path, range);
}

}  // namespace velno
