// The messages of the background jobs' PDFium calls as bytes.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "helper_client/page_helpers.hpp"
#include "helper_wire/job_call_wire.hpp"
#include "helper_wire/operation_table.hpp"
#include "i18n/i18n.hpp"
#include "platform/shared_memory_buffer.hpp"

namespace velno {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Decodes a head and encodes it again; none when it is refused.
using Again = std::function<std::optional<Bytes>(std::span<const std::uint8_t>)>;

// Joins a decoder and an encoder into one function, so every message kind can go through
// expect_travels_whole; a refused head becomes nullopt.
template <class Decode, class Encode>
Again again(Decode decode, Encode encode) {
  return [decode, encode](std::span<const std::uint8_t> head) -> std::optional<Bytes> {
    auto decoded = decode(head);
    if (!decoded) return std::nullopt;
    return encode(*decoded);
  };
}

// The bytes come back the same through a decode and an encode; cut short, or
// with a byte more, they are refused.
void expect_travels_whole(const Bytes& bytes, const Again& decode_again) {
  // The decoded value must encode back to the same bytes, which shows that nothing is lost and
  // there is only one encoding.
  EXPECT_EQ(decode_again(bytes), bytes);
  for (std::size_t size = 0; size < bytes.size(); ++size) {
    EXPECT_FALSE(decode_again(std::span(bytes).first(size))) << size;
  }
  Bytes longer = bytes;
  longer.push_back(0);
  EXPECT_FALSE(decode_again(longer));
}

// The samples cover edge values: a password with a NUL, the largest page number, an absent
// password, the last operation kind, a NaN with a payload and a negative coordinate in the page
// facts, an absent render target, every kind of page number, and an error whose nested message
// carries a NUL and a punctuated file name.
TEST(PdfiumJobWire, MessagesTravelBitForBitAndDamagedOnesAreRefused) {
  const JobCallRequest render{JobCall::render_page, std::string("p\0\xFF\xE3\x80\x80", 6), "en",
                             4'294'967'295u, RenderMode::appearances_only, true};
  const JobCallRequest edit{JobCall::edit_document, std::nullopt, "ja", 0, RenderMode::with_forms, false,
                           kLastDocumentOperationKind, 3};
  const Again request = again(decode_call_request, encode_call_request);
  const Again facts = again(decode_page_facts, encode_page_facts);
  const Again target = again(decode_render_target, encode_render_target);
  const auto number = [](HelperMessageKind kind) {
    // The page number's kind is bound into both directions, so each kind checks its own tag.
    return again([kind](std::span<const std::uint8_t> head) { return decode_page_number(kind, head); },
                 [kind](std::uint32_t value) { return encode_page_number(kind, value); });
  };
  const Again result = again(decode_call_result, encode_call_result);
  const std::pair<Bytes, Again> messages[] = {
      {encode_call_request(render), request},
      {encode_call_request(JobCallRequest{}), request},
      {encode_call_request(edit), request},
      {encode_page_facts({{595.2756f, std::bit_cast<float>(0x7FC00001u)}, 3, {-100.5, 892, 712, 100}, true}), facts},
      {encode_render_target(TargetSize{8000, 5000, 32000}), target},
      {encode_render_target(std::nullopt), target},
      {encode_page_number(HelperMessageKind::pages, 65535), number(HelperMessageKind::pages)},
      {encode_page_number(HelperMessageKind::progress, 7), number(HelperMessageKind::progress)},
      {encode_page_number(HelperMessageKind::wanted, 2), number(HelperMessageKind::wanted)},
      {encode_page_number(HelperMessageKind::input, 2), number(HelperMessageKind::input)},
      {encode_call_result(CallNumberResult(4'294'967'295u)), result},
      {encode_call_result(std::unexpected(HelperJobError{
           HelperJobError::Stage::render,
           Message("msg.merge.parse_failed_named")
               .with_message("detail", Message("detail.damaged").with_detail(std::string("x\0y", 3)))
               .with_file_name("name", "scan 3 (v2) {copy}: x.pdf")})),
       result},
  };
  for (const auto& [head, decode_again] : messages) {
    // Failures are labelled with each head's first byte.
    SCOPED_TRACE(static_cast<char>(head[0]));
    expect_travels_whole(head, decode_again);
  }

  Bytes unknown_call = encode_call_request(render);
  // Byte 1 holds the call, and 99 is outside the known calls.
  unknown_call[1] = 99;
  EXPECT_FALSE(decode_call_request(unknown_call));
  Bytes unknown_mode = encode_call_request(render);
  // In the render request, the mode is 7 bytes from the end, and 7 is not a known mode.
  unknown_mode[unknown_mode.size() - 7] = 7;
  EXPECT_FALSE(decode_call_request(unknown_mode));
  // Operation kinds are accepted only from 1 through kLastDocumentOperationKind, so both 0 and one
  // past the last are refused.
  for (const int operation : {0, static_cast<int>(kLastDocumentOperationKind) + 1}) {
    Bytes unknown_operation = encode_call_request(edit);
    unknown_operation[unknown_operation.size() - 5] = static_cast<std::uint8_t>(operation);
    EXPECT_FALSE(decode_call_request(unknown_operation)) << operation;
  }
  Bytes unknown_stage = encode_call_result(std::unexpected(HelperJobError{}));
  // Byte 2 of an error result holds the stage.
  unknown_stage[2] = 99;
  EXPECT_FALSE(decode_call_result(unknown_stage));
  // The field that holds 3 in the valid sample is refused at 4.
  EXPECT_FALSE(decode_page_facts(encode_page_facts({{612, 792}, 4, {0, 792, 612, 0}, false})));
  // The page number's kind is encoded in the head, so a progress number does not decode as a page
  // count.
  EXPECT_FALSE(decode_page_number(HelperMessageKind::pages, encode_page_number(HelperMessageKind::progress, 1)));
}

template <DocumentOperationKind Kind>
std::pair<Bytes, Again> operation_parameters(const OperationParameters<Kind>& parameters) {
  return {encode_operation<Kind>(parameters), again(decode_operation<Kind>, encode_operation<Kind>)};
}

// Each document operation's parameters travel bit for bit through its row of
// the table, damaged ones are refused, and its stops have words in both
// languages.
TEST(DocumentOperationTable, ParametersTravelThroughTheirRowAndStopsHaveWords) {
  using Kind = DocumentOperationKind;
  // The samples include the largest page number, empty and non-ASCII file names, a password with a
  // NUL, and an absent protection.
  const std::pair<Bytes, Again> samples[] = {
      operation_parameters<Kind::turn_pages>({{false, {{2, 5}, {9, 4'294'967'295u}}}, 3}),
      operation_parameters<Kind::extract_pages>({true, {}}),
      operation_parameters<Kind::delete_pages>({7, DeleteMode::after_current}),
      operation_parameters<Kind::insert_pages>({4'294'967'295u, InsertAt::before_first}),
      operation_parameters<Kind::merge_files>({"a.pdf", "日本.pdf", ""}),
      operation_parameters<Kind::protect>(std::string("p\0w", 3)),
      operation_parameters<Kind::restore_protection>(std::nullopt),
  };
  for (const auto& [bytes, decode_again] : samples) expect_travels_whole(bytes, decode_again);
  // These inputs are built with the request encoders to reach the decoder with values it must
  // refuse: a range from 3 down to 2, the value 4 where the valid sample has 3, and a delete mode
  // outside the enum.
  EXPECT_FALSE(decode_operation<Kind::turn_pages>(encode_rotation_request({{false, {{3, 2}}}, 1})));
  EXPECT_FALSE(decode_operation<Kind::turn_pages>(encode_rotation_request({{true, {}}, 4})));
  EXPECT_FALSE(decode_operation<Kind::delete_pages>(encode_deletion_request({1, static_cast<DeleteMode>(3)})));

  // tr giving back the key itself counts as a missing text, so every row's stop_key_stem, with
  // each of the three endings, must have a text in both languages.
  for (const char* language : {"ja", "en"}) {
    ASSERT_TRUE(set_language(language));
    std::apply(
        [](const auto&... rows) {
          for (const std::string_view stem : {rows.stop_key_stem...}) {
            for (const char* end : {"_timed_out", "_out_of_memory", "_crashed"}) {
              const std::string key = std::string(stem) + end;
              EXPECT_NE(tr(key), key);
            }
          }
        },
        kDocumentOperations);
  }
}

// A document operation's memory limit grows with its documents' bytes from
// the page limit, up to what the machine has (never below the page limit).
TEST(DocumentOperationLimits, MemoryGrowsWithTheDocumentsUpToWhatTheMachineHas) {
  constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
  constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
  struct Case {
    std::uint64_t bytes;
    std::optional<std::uint64_t> available;
    std::uint64_t limit;
  };
  // The limit is the page limit plus four times the bytes: 2 GiB + 4 × 800 MiB = 2 GiB + 3200 MiB.
  // Memory that is available caps the limit (4 GiB), but it never goes below the page limit (1 GiB
  // gives 2 GiB). UINT64_MAX / 2 × 4 saturates instead of wrapping.
  const Case cases[] = {
      {0, std::nullopt, 2 * kGiB},
      {800 * kMiB, std::nullopt, 2 * kGiB + 3200 * kMiB},
      {800 * kMiB, 16 * kGiB, 2 * kGiB + 3200 * kMiB},
      {800 * kMiB, 4 * kGiB, 4 * kGiB},
      {800 * kMiB, 1 * kGiB, 2 * kGiB},
      {UINT64_MAX / 2, std::nullopt, UINT64_MAX},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(document_operation_memory_limit(2 * kGiB, c.bytes, c.available), c.limit) << c.bytes;
  }
}

// A page image's buffer: what the helper draws through its own mapping is
// what the program reads; a buffer whose size could change, or that is too
// small for the image, is refused.
TEST(SharedMemoryBuffer, SharedBetweenMappingsAndSealedInSize) {
  // The buffer is three pages long, and it is adopted through a second descriptor as two pages, a
  // view smaller than the file.
  auto buffer = platform::SharedMemoryBuffer::create(4096 * 3);
  ASSERT_TRUE(buffer) << buffer.error();
  auto drawn = platform::SharedMemoryBuffer::adopt(platform::UniqueFd(::dup(buffer->fd())), 4096 * 2);
  ASSERT_TRUE(drawn) << drawn.error();
  EXPECT_EQ(drawn->size(), 4096u * 2);
  // A write through the adopted mapping shows up in the creator's mapping, so both map the same
  // memory.
  drawn->bytes()[4096 * 2 - 1] = 0xAB;
  EXPECT_EQ(buffer->bytes()[4096 * 2 - 1], 0xAB);
  EXPECT_NE(::ftruncate(buffer->fd(), 10), 0) << "the size is sealed";
  // The helper knows the same buffer when it comes again, by another descriptor.
  const platform::UniqueFd again(::dup(buffer->fd()));
  // maps compares the underlying file, not the descriptor number. A different buffer does not
  // match, and neither does a default-built buffer with no mapping.
  EXPECT_TRUE(drawn->maps(again.get()));
  auto other = platform::SharedMemoryBuffer::create(4096);
  ASSERT_TRUE(other) << other.error();
  EXPECT_FALSE(drawn->maps(other->fd()));
  EXPECT_FALSE(platform::SharedMemoryBuffer().maps(buffer->fd()));

  // A size larger than the file is refused, and so is zero.
  EXPECT_FALSE(platform::SharedMemoryBuffer::adopt(platform::UniqueFd(::dup(buffer->fd())), 4096 * 3 + 1));
  EXPECT_FALSE(platform::SharedMemoryBuffer::adopt(platform::UniqueFd(::dup(buffer->fd())), 0));
  platform::UniqueFd loose(::memfd_create("loose", MFD_CLOEXEC));
  ASSERT_EQ(::ftruncate(loose.get(), 4096), 0);
  // A memory file whose size is not sealed is refused even when it is large enough.
  EXPECT_FALSE(platform::SharedMemoryBuffer::adopt(std::move(loose), 16));
}

}  // namespace
}  // namespace velno
