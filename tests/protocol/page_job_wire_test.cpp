// The messages between the page server and its helper: jobs and answers as
// bytes, the channel that carries them with a descriptor, and the sealed
// memory file that carries held document bytes.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "helper_wire/page_job_wire.hpp"
#include "platform/message_channel.hpp"
#include "platform/sealed_memory_file.hpp"
#include "response_text.hpp"

namespace velno {
namespace {

using namespace std::chrono_literals;
using platform::MessageChannel;
using platform::ReceiveError;

// Every field holds an edge value: the largest page number, an infinite view width, negative zero,
// a NaN with a payload, and a password and path with arbitrary bytes, including a NUL. A lossy or
// text-based encoding would change at least one of them.
HelperJob odd_job() {
  HelperJob job;
  job.job.route = PageRoute::page_fit_png;
  job.job.page = 4'294'967'295u;
  job.job.width = 8000;
  job.job.height = 5000;
  job.job.view_width = std::numeric_limits<float>::infinity();
  job.job.view_height = 1.5f;
  job.job.zoom = -0.0f;
  job.job.dpr = 3.25f;
  job.job.gamma = std::bit_cast<float>(0x7FC00001u);  // a NaN with payload bits
  job.job.password_required = true;
  job.job.password = std::string("p\0\xFF\xE3\x80\x80", 6);
  job.job.language = "en";
  job.path = std::filesystem::path(std::string("/tmp/\xFF name.pdf"));
  return job;
}

// The floats are compared by their bits, because == treats −0 and +0 as equal and NaN as unequal
// to itself. Re-encoding the decoded job must give the same bytes, so each job has exactly one
// encoding. The cases cover both optionals present, both absent, and a default job.
TEST(PageJobWire, JobsTravelBitForBit) {
  HelperJob without_path = odd_job();
  without_path.path.reset();
  without_path.job.password.reset();
  for (const HelperJob& job : {odd_job(), without_path, HelperJob{}}) {
    const auto head = encode_helper_job(job);
    auto decoded = decode_helper_job(head);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->path, job.path);
    EXPECT_EQ(decoded->job.password, job.job.password);
    EXPECT_EQ(decoded->job.language, job.job.language);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(decoded->job.gamma), std::bit_cast<std::uint32_t>(job.job.gamma));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(decoded->job.zoom), std::bit_cast<std::uint32_t>(job.job.zoom));
    EXPECT_EQ(encode_helper_job(*decoded), head);
  }
}

// Every proper prefix is refused, and so is one trailing byte, so the decoder must consume the
// head exactly. Byte 1 holds the route, and 9 is not a known route.
TEST(PageJobWire, DamagedHeadsAreRefused) {
  const auto head = encode_helper_job(odd_job());
  for (std::size_t size = 0; size < head.size(); ++size) {
    EXPECT_FALSE(decode_helper_job(std::span(head).first(size))) << size;
  }
  auto longer = head;
  longer.push_back(0);
  EXPECT_FALSE(decode_helper_job(longer));
  auto unknown_route = head;
  unknown_route[1] = 9;
  EXPECT_FALSE(decode_helper_job(unknown_route));
  // A text whose length runs past the end.
  auto huge = encode_helper_job(HelperJob{});
  // The decoder has to check each stated length against the bytes that remain, not trust it.
  huge[huge.size() - 5] = 0xFF;  // the language's length
  EXPECT_FALSE(decode_helper_job(huge));
}

// The head carries the status, the headers (an empty name and value, and letter case, kept as they
// are), the password flag and the page count. The body travels separately and becomes the
// response's body.
TEST(PageJobWire, AnswersAndLastWords) {
  PageJobAnswer answer;
  answer.response.status = 401;
  answer.response.headers = {{"content-type", "image/png"}, {"X-Velno-Width-Pt", "595.2756"}, {"", ""}};
  answer.password_problem = true;
  answer.page_count = 36;
  const std::vector<std::uint8_t> body{0, 1, 2, 255};
  const auto head = encode_answer_head(answer);
  auto reply = decode_helper_reply(head, body);
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(reply->kind, HelperMessageKind::answer);
  EXPECT_EQ(reply->answer.response.status, 401);
  EXPECT_EQ(reply->answer.response.headers, answer.response.headers);
  EXPECT_TRUE(reply->answer.password_problem);
  EXPECT_EQ(reply->answer.page_count, 36u);
  EXPECT_EQ(testing::body_text(reply->answer.response), std::string("\0\1\2\xFF", 4));
  for (std::size_t size = 0; size < head.size(); ++size) {
    EXPECT_FALSE(decode_helper_reply(std::span(head).first(size), {})) << size;
  }

  // A last word reports a helper's end. Only the crash form carries a signal number, and a job's
  // head is not a valid reply.
  auto memory = decode_helper_reply(encode_last_word(HelperMessageKind::out_of_memory), {});
  ASSERT_TRUE(memory);
  EXPECT_EQ(memory->kind, HelperMessageKind::out_of_memory);
  auto crashed = decode_helper_reply(encode_last_word(HelperMessageKind::crashed, 11), {});
  ASSERT_TRUE(crashed);
  EXPECT_EQ(crashed->kind, HelperMessageKind::crashed);
  EXPECT_EQ(crashed->signal, 11);
  EXPECT_FALSE(decode_helper_reply(encode_helper_job(HelperJob{}), {}));
}

TEST(MessageChannel, MessagesWithADescriptor) {
  auto ends = MessageChannel::pair();
  ASSERT_TRUE(ends) << ends.error();
  auto& [near, far] = *ends;
  const std::vector<std::uint8_t> document{'%', 'P', 'D', 'F', '-', '1', '.', '7'};
  auto sealed = platform::SealedMemoryFile::create(document);
  ASSERT_TRUE(sealed) << sealed.error();
  // Bigger than a socket's buffer, so that both sides take turns.
  std::vector<std::uint8_t> body(3 << 20);
  // The repeating byte pattern makes lost, doubled or reordered chunks show up in the comparison.
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<std::uint8_t>(i * 7);
  const std::vector<std::uint8_t> head{'J', 1, 2, 3};

  std::thread sender([&] { ASSERT_TRUE(near.send(head, body, sealed->fd())); });
  auto message = far.receive(std::chrono::steady_clock::now() + 10s);
  sender.join();
  ASSERT_TRUE(message) << message.error().detail;
  EXPECT_EQ(message->head, head);
  EXPECT_EQ(message->body, body);
  ASSERT_TRUE(message->fd);
  // Adopting the received descriptor and reading the same bytes shows it refers to the sender's
  // sealed file.
  auto adopted = platform::SealedMemoryFile::adopt(std::move(message->fd));
  ASSERT_TRUE(adopted) << adopted.error().message;
  EXPECT_TRUE(std::ranges::equal(adopted->bytes(), document));

  // A message without a body or a descriptor.
  ASSERT_TRUE(far.send(head));
  auto plain = near.receive(std::chrono::steady_clock::now() + 10s);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->head, head);
  EXPECT_TRUE(plain->body.empty());
  EXPECT_FALSE(plain->fd);
}

TEST(MessageChannel, TimeOutsAndEnds) {
  auto ends = MessageChannel::pair();
  ASSERT_TRUE(ends);
  auto& [near, far] = *ends;
  // With nothing sent, receive gives up at the deadline and reports timed_out rather than
  // blocking.
  auto nothing = far.receive(std::chrono::steady_clock::now() + 50ms);
  ASSERT_FALSE(nothing);
  EXPECT_EQ(nothing.error().kind, ReceiveError::Kind::timed_out);
  // Waiting reads nothing: the message waited for is received whole after it.
  EXPECT_FALSE(far.wait_for_message(50ms));
  ASSERT_TRUE(near.send(std::vector<std::uint8_t>{'W'}));
  EXPECT_TRUE(far.wait_for_message(1s));
  auto waited = far.receive();
  ASSERT_TRUE(waited);
  EXPECT_EQ(waited->head, std::vector<std::uint8_t>{'W'});

  // Half a message, then the end: broken, not closed.
  const auto frame = MessageChannel::frame_bytes(std::vector<std::uint8_t>{'A', 'B', 'C'});
  // The whole frame except its last byte is written straight to the socket, bypassing send, so the
  // reader sees a frame that was cut short.
  ASSERT_EQ(::write(near.fd(), frame.data(), frame.size() - 1), static_cast<ssize_t>(frame.size() - 1));
  // Assigning an empty channel closes this end.
  near = MessageChannel();
  auto half = far.receive(std::chrono::steady_clock::now() + 1s);
  ASSERT_FALSE(half);
  EXPECT_EQ(half.error().kind, ReceiveError::Kind::broken);

  // An end closed before any byte arrives is reported as closed, unlike the cut-off frame above,
  // which counts as broken.
  auto again = MessageChannel::pair();
  ASSERT_TRUE(again);
  again->first = MessageChannel();
  auto closed = again->second.receive();
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error().kind, ReceiveError::Kind::closed);
  // Sending to a closed end fails instead of raising SIGPIPE.
  EXPECT_FALSE(again->second.send(frame));
}

// Adoption requires the seals. An unsealed memory file is refused with the text checked here, and
// a pipe is refused as well.
TEST(SealedMemoryFile, OnlySealedFilesAreAdopted) {
  const int fd = ::memfd_create("unsealed", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "%PDF", 4), 4);
  auto adopted = platform::SealedMemoryFile::adopt(platform::UniqueFd(fd));
  ASSERT_FALSE(adopted);
  EXPECT_EQ(adopted.error().message, "the memory file can still change");
  auto pipe_end = [] {
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    ::close(ends[1]);
    return platform::UniqueFd(ends[0]);
  }();
  EXPECT_FALSE(platform::SealedMemoryFile::adopt(std::move(pipe_end)));
  // The seals hold: the file can be neither written nor resized.
  auto sealed = platform::SealedMemoryFile::create(std::vector<std::uint8_t>{1, 2, 3});
  ASSERT_TRUE(sealed);
  // On the created file, both write and ftruncate fail.
  EXPECT_LT(::write(sealed->fd(), "x", 1), 0);
  EXPECT_NE(::ftruncate(sealed->fd(), 0), 0);
}

}  // namespace
}  // namespace velno
