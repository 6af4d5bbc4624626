// Messages as values: worded once in the current language with every value
// inserted as it is, and carried over the helpers' channel as key and values.
#include "i18n/wording.hpp"

#include <gtest/gtest.h>

#include "base/wire_bytes.hpp"
#include "i18n/i18n.hpp"

namespace velno {
namespace {

class Messages : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = current_language(); }
  void TearDown() override { set_language(saved_); }
  std::string saved_;
};

Message awkward_parse_failure() {
  return Message("msg.merge.parse_failed_named")
      .with_message("detail", Message("detail.damaged").with_detail("document: unable to find trailer"))
      .with_file_name("name", "scan 3 (v2) {detail}: x.pdf");
}

TEST_F(Messages, AreWordedInTheLanguageWithEveryValueAsGiven) {
  struct Case {
    Message message;
    std::string ja, en;
  };
  const Case cases[] = {
      {awkward_parse_failure(),
       "PDFの解析に失敗しました: ファイルが壊れているか、PDFとして読み取れません。 (scan 3 (v2) {detail}: x.pdf)",
       "Failed to parse PDF: The file is damaged or cannot be read as a PDF. (scan 3 (v2) {detail}: x.pdf)"},
      {Message("ocr.page_count").with_number("count", 12), "全12ページ", "Total: 12 pages"},
      {Message("rt.saved_detail").with_path("path", "/tmp/{count}/a.pdf"), "保存しました: /tmp/{count}/a.pdf",
       "Saved: /tmp/{count}/a.pdf"},
      // A place with no value stays; a key no dictionary has is shown as the key.
      {Message("rt.saved_detail").with_text("detail", "x"), "保存しました: {path}", "Saved: {path}"},
      {Message("no.such.key").with_text("detail", "x"), "no.such.key", "no.such.key"},
      // A text that arrived as text goes through the table of runtime messages.
      {Message::of_text("回転に失敗しました"), "回転に失敗しました", "Failed to rotate"},
  };
  for (const char* language : {"ja", "en"}) {
    ASSERT_TRUE(set_language(language));
    for (const Case& c : cases) {
      EXPECT_EQ(word(c.message), std::string(language) == "ja" ? c.ja : c.en) << language << " " << c.message.key;
    }
  }
}

TEST_F(Messages, ShowTheirDetailsOnlyOnStandardError) {
  ASSERT_TRUE(set_language("en"));
  const Message message = Message("rt.merge_output_failed_detail")
                              .with_message("detail", awkward_parse_failure())
                              .with_detail("outer words");
  EXPECT_EQ(message_details(message), (std::vector<std::string>{"outer words", "document: unable to find trailer"}));
  ::testing::internal::CaptureStderr();
  const std::string shown = shown_text(message);
  const std::string written = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(written, "[detail] outer words\n[detail] document: unable to find trailer\n");
  EXPECT_FALSE(shown.contains("trailer")) << shown;
  EXPECT_FALSE(shown.contains("outer")) << shown;
}

TEST_F(Messages, CrossTheChannelAsKeyAndValues) {
  const Message message = Message("rt.export_stopped_detail")
                              .with_message("detail", awkward_parse_failure())
                              .with_number("count", -5000000000)
                              .with_path("path", "/a b/c.pdf");
  WireWriter out;
  write_message(out, message);
  out.u8(7);  // what follows a message is read after it
  const std::vector<std::uint8_t> bytes = out.take();
  WireReader in(bytes);
  EXPECT_EQ(read_message(in), message);
  EXPECT_EQ(in.u8(), 7);
  EXPECT_TRUE(in.complete());

  // Cut anywhere, the bytes are no message.
  for (std::size_t size = 0; size + 1 < bytes.size(); ++size) {
    WireReader cut(std::span<const std::uint8_t>(bytes).first(size));
    EXPECT_FALSE(read_message(cut)) << size;
    EXPECT_FALSE(cut.good());
  }
  // Nor is a message nested past any the program makes.
  Message deep("rt.saved_detail");
  for (int i = 0; i < 20; ++i) deep = Message("rt.saved_detail").with_message("detail", deep);
  WireWriter deep_out;
  write_message(deep_out, deep);
  const std::vector<std::uint8_t> deep_bytes = deep_out.take();
  WireReader deep_in(deep_bytes);
  EXPECT_FALSE(read_message(deep_in));
}

}  // namespace
}  // namespace velno
