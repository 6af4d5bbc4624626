// A document path that names a FIFO, a folder or a device is answered at once
// as a document that cannot be read, on the raw-document route and on every
// PDFium route. Each request runs in a child process with a time limit, so a
// request that waits on a FIFO or reads a device without end fails the test
// instead of hanging it.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "../engine/pdf_fixture.hpp"
#include "app/protocol/page_server.hpp"
#include "i18n/i18n.hpp"
#include "velno_request/pdfium_routes.hpp"

namespace velno {
namespace {

struct Answer {
  std::uint16_t status = 0;
  std::string body;
};

void write_all(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t wrote = ::write(fd, bytes, size);
    if (wrote <= 0) return;
    bytes += wrote;
    size -= static_cast<std::size_t>(wrote);
  }
}

// The answer to `request`, computed in a child process; none when it takes
// longer than `limit` (the child is then killed) or the child dies.
std::optional<Answer> answer_within(std::chrono::milliseconds limit, DocumentState& state,
                                    const Request& request) {
  int channel[2];
  if (::pipe(channel) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    const Response response = handle_protocol_request(state, request);
    const auto body = response.body_bytes();
    write_all(channel[1], &response.status, sizeof response.status);
    write_all(channel[1], body.data(), body.size());
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string received;
  bool finished = false;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!finished) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd wait{channel[0], POLLIN, 0};
    if (left.count() <= 0 || ::poll(&wait, 1, static_cast<int>(left.count())) == 0) break;
    char block[4096];
    const ssize_t got = ::read(channel[0], block, sizeof block);
    if (got <= 0) {
      finished = true;
    } else {
      received.append(block, static_cast<std::size_t>(got));
    }
  }
  ::close(channel[0]);
  if (!finished) ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!finished || !WIFEXITED(status) || received.size() < sizeof(std::uint16_t))
    return std::nullopt;
  Answer answer;
  std::memcpy(&answer.status, received.data(), sizeof answer.status);
  answer.body = received.substr(sizeof answer.status);
  return answer;
}

TEST(SpecialFiles, AnsweredAtOnceAsUnreadableOnEveryRoute) {
  ::setenv("VELNO_PDFIUM_DLL", VELNO_SOURCE_DIR "/third_party/pdfium/libpdfium.so", 1);
  const std::string language = current_language();
  ASSERT_TRUE(set_language("ja"));
  const std::filesystem::path dir = fixture::make_temp_dir("special-files");
  const std::filesystem::path fifo = dir / "pipe.pdf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directory(dir / "folder.pdf");

  const std::string raw_answer = "PDF open failed: not a regular file";
  const std::string pdfium_answer = "PDF読み込みに失敗しました: 通常のファイルではありません。";
  struct Route {
    std::string uri;
    std::optional<std::string> range;
    std::uint16_t status;
    const std::string& body;
  };
  const Route routes[] = {
      {"/pdf", std::nullopt, 404, raw_answer},
      {"/pdf", "bytes=0-99", 404, raw_answer},
      {"/pdfium/doc.json", std::nullopt, 500, pdfium_answer},
      {"/pdfium/page.json?page=1", std::nullopt, 500, pdfium_answer},
      {"/pdfium/page.png?page=1&w=20&h=20", std::nullopt, 500, pdfium_answer},
      {"/pdfium/page.fit.png?page=1&vw=100&vh=100", std::nullopt, 500, pdfium_answer},
  };
  // /dev/zero never ends: a reader that trusts the reported size of 0 and
  // reads to the end grows without bound.
  for (const std::filesystem::path& path :
       {fifo, dir / "folder.pdf", std::filesystem::path("/dev/zero")}) {
    for (const Route& route : routes) {
      SCOPED_TRACE(path.string() + " " + route.uri + " " + route.range.value_or(""));
      DocumentState state;
      state.path = path;
      Request request = request_from_uri("GET", "velno://localhost" + route.uri);
      if (route.range) request.headers.emplace_back("range", *route.range);
      const std::optional<Answer> answer = answer_within(std::chrono::seconds(5), state, request);
      ASSERT_TRUE(answer) << "no answer within the time limit";
      EXPECT_EQ(answer->status, route.status);
      EXPECT_EQ(answer->body, route.body);
    }
  }
  set_language(language);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace velno
