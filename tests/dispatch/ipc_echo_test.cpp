/*
 * Checks what dispatch_ipc_message writes to standard error when VELNO_DEBUG_FONTS is set. A
 * "[webview] " line is written per message only when the variable is exactly "1". Control
 * characters are escaped, passwords become "<hidden>", base64 members become their length, and a
 * text that does not parse is reduced to its byte count. A helper sets or clears the variable,
 * captures standard error around one dispatch and can hand back the queued event, so the last test
 * can show that masking leaves the event unchanged.
 */
#include "app/ipc_dispatch.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "app/event_queue.hpp"

namespace velno {
namespace {

using namespace std::string_literals;

constexpr const char* kFlag = "VELNO_DEBUG_FONTS";

// Dispatches `text` with VELNO_DEBUG_FONTS set to `flag` (unset when null) and
// returns what was written to standard error.
std::string echo_of(const char* flag, const std::string& text, std::optional<UserEvent>* event = nullptr) {
  // setenv's last argument of 1 overwrites any value left by an earlier call.
  if (flag != nullptr) {
    setenv(kFlag, flag, 1);
  } else {
    unsetenv(kFlag);
  }
  auto queue = EventQueue::create(nullptr);
  // Capture starts right before the dispatch, so only its own output is returned.
  testing::internal::CaptureStderr();
  dispatch_ipc_message(text, queue->proxy());
  std::string written = testing::internal::GetCapturedStderr();
  // Cleared at once so the flag cannot leak into later tests in the same process.
  unsetenv(kFlag);
  // Popped after capture ends; the caller gets nullopt when the message was dropped.
  if (event != nullptr) *event = queue->pop();
  return written;
}

TEST(IpcEcho, WrittenOnlyWhenTheFlagIsExactlyOne) {
  const std::string text = R"({"kind":"page-changed","payload":{"currentPage":2}})";
  const struct {
    const char* flag;
    std::string want;
  } cases[] = {
      {nullptr, ""},
      {"0", ""},
      {"", ""},
      {"true", ""},
      {"1 ", ""},
      {"01", ""},
      {"1", "[webview] " + text + "\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(echo_of(c.flag, text), c.want) << (c.flag ? c.flag : "(unset)");
  }
}

TEST(IpcEcho, HidesSecretsAndKeepsEveryMessageOnOneLine) {
  const struct {
    std::string text;
    std::string want;  // after "[webview] ", before the line break
  } cases[] = {
      // Secret-free texts are written as posted, on one line.
      {"{\"kind\":\r\n\t\"page-changed\"}", "{\"kind\":\\r\\n\\t\"page-changed\"}"},
      {R"({"kind":"print","payload":{"printer":"P", "copies":2}})",
       R"({"kind":"print","payload":{"printer":"P", "copies":2}})"},
      {R"({"kind":"pdf-password","payload":{"password":"s3cret"}})",
       R"({"kind":"pdf-password","payload":{"password":"<hidden>"}})"},
      {R"(["save-encrypted",{"mode":"same","password":"s3cret"}])",
       R"(["save-encrypted",{"mode":"same","password":"<hidden>"}])"},
      {R"({"kind":"pdf-password","payload":{"password":123456}})",
       R"({"kind":"pdf-password","payload":{"password":"<hidden>"}})"},
      // Dropped messages hide their secrets too.
      {R"({"kind":"pdf-password","kind":"pdf-password","payload":{"password":"s3cret"}})",
       R"({"kind":"pdf-password","payload":{"password":"<hidden>"}})"},
      {R"({"kind":"merge-add-chunk","payload":{"dataB64":"AAECAwQF","id":"u","isLast":false}})",
       R"({"kind":"merge-add-chunk","payload":{"dataB64":"<base64 8 chars>","id":"u","isLast":false}})"},
      {R"({"kind":"merge-add-bytes","payload":{"bytesB64":"JVBERg==","name":"a.pdf"}})",
       R"({"kind":"merge-add-bytes","payload":{"bytesB64":"<base64 8 chars>","name":"a.pdf"}})"},
      {R"({"kind":"print","payload":{"devmodeB64":"AAAA","printer":"P"}})",
       R"({"kind":"print","payload":{"devmodeB64":"<base64 4 chars>","printer":"P"}})"},
  };
  // Every echo is the prefix, the masked text and one "\n". The raw CR, LF and tab in the first
  // row come out as the two-character escapes \r, \n and \t.
  for (const auto& c : cases) {
    EXPECT_EQ(echo_of("1", c.text), "[webview] " + c.want + "\n");
  }
}

// Nothing in a text that does not parse can be told apart from a secret: it
// is echoed as its length alone, and no control byte of it is ever written.
TEST(IpcEcho, AnUnparsableTextShowsOnlyItsLength) {
  const std::string cases[] = {
      "not json",
      R"({"kind":"pdf-password","payload":{"password":"s3cret"})",  // cut short
      R"({"kind":"pdf-password","payload":{"password":"s3cret"}} x)",
      "{\"kind\":\"pdf-password\",\"payload\":{\"password\":\"s3\x1b[2Jcret\"}}",  // raw ESC
      "{\"kind\":\"page-changed\"}\0{\"kind\":\"pdf-password\",\"payload\":{\"password\":\"s3cret\"}}"s,
      "{\"kind\":\"save-encrypted\",\"payload\":{\"password\":\"s3cret\r\n\"}}",  // raw CR LF in a string
  };
  for (const std::string& text : cases) {
    const std::string written = echo_of("1", text);
    EXPECT_EQ(written, "[webview] <unparsable message, " + std::to_string(text.size()) + " bytes>\n");
    EXPECT_EQ(written.find("s3"), std::string::npos) << written;
    // The bound i + 1 skips the final "\n", the one control byte the line may hold.
    for (std::size_t i = 0; i + 1 < written.size(); ++i) {
      EXPECT_GE(static_cast<unsigned char>(written[i]), 0x20) << "byte " << i << " of " << written;
    }
  }
  // The cut-short text counts 54 bytes, from the opening "{" to the payload's closing "}" with the
  // outer "}" missing, so only that number is echoed.
  EXPECT_EQ(echo_of("1", "{\"kind\":\"pdf-password\",\"payload\":{\"password\":\"s3cret\"}"),
            "[webview] <unparsable message, 54 bytes>\n");
}

TEST(IpcEcho, MaskingLeavesTheEventWhole) {
  std::optional<UserEvent> event;
  const std::string written =
      echo_of("1", R"({"kind":"pdf-password","payload":{"password":" s3cret"}})", &event);
  EXPECT_EQ(written.find("s3cret"), std::string::npos) << written;
  ASSERT_TRUE(event.has_value());
  EXPECT_TRUE(*event == UserEvent(ev::PdfPassword{" s3cret"}));

  const std::string chunk(1 << 18, 'A');  // a 256 KiB slice of zero bytes
  echo_of("1", R"({"kind":"merge-add-chunk","payload":{"id":"u","dataB64":")" + chunk + "\"}}", &event);
  ASSERT_TRUE(event.has_value());
  const auto* data = std::get_if<ev::MergeAddChunk>(&*event);
  ASSERT_NE(data, nullptr);
  // 262144 base64 characters decode to 262144 / 4 * 3 = 196608 bytes. The event keeps all of them
  // even though the echo masks dataB64.
  EXPECT_EQ(data->data.size(), chunk.size() / 4 * 3);
}

}  // namespace
}  // namespace velno
