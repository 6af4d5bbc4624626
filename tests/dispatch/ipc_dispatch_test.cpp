/*
 * Checks that dispatch_ipc_message turns one JSON message text into at most one UserEvent on an
 * EventQueue, or drops it. A table of named rows pairs each text with the event it must yield;
 * expected requests are built from a default request plus a per-row edit. One test feeds every row
 * through a fresh queue and compares the popped event first by alternative and then by value. Two
 * more tests check that messages marked as coming from another window let only print-window-close
 * through, and that dispatching into a closed queue leaves nothing to pop.
 */
#include "app/ipc_dispatch.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "app/event_queue.hpp"

namespace velno {
namespace {

using namespace std::string_literals;

// The one event a message text gives through a real queue, or nothing.
std::optional<UserEvent> dispatched(std::string_view text) {
  // A fresh queue per call keeps events from earlier rows from being popped here.
  auto queue = EventQueue::create(nullptr);
  dispatch_ipc_message(text, queue->proxy());
  // pop yields nullopt when nothing was queued, which is how a dropped message shows up.
  std::optional<UserEvent> first = queue->pop();
  // Any second event fails the row, since every kind must map to one event at most.
  EXPECT_FALSE(queue->pop().has_value()) << "more than one event for " << text;
  return first;
}

// nested(3) is "[[[]]]": depth opening brackets, then as many closing ones. It probes the parser's
// nesting limit, which 100 levels stay within and 5000 exceed.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Starts from what a payload holding only "baseDir":"/out" yields: PNG, pages 1 to 1, 300 dpi,
// quality level 2, colour and no folder name. Rows expect a quality of 1 to 5 to become level 0 to
// 4 and any other quality to keep 2. dpi is cut to its lowest 32 bits and then held within
// 72..600, so 2^32 + 100 gives 100 and 20 gives 72. A missing "to" takes the value of "from", and
// 0 for both leaves pages 1 to 1.
ExportImagesRequest export_request(std::function<void(ExportImagesRequest&)> edit) {
  ExportImagesRequest r{.png = true, .from = 1, .to = 1, .dpi = 300, .quality_level = 2,
                        .grayscale = false, .base_dir = "/out", .folder_name = ""};
  // The edit runs after the defaults, so each row names only the members it changes.
  edit(r);
  return r;
}

// A default-made PrintRequest is what {"kind":"print"} yields. Rows expect copies below 1, or
// copies that are not whole, to be ignored. Copies above 999 are held at 999, compared on the
// whole value, so 4294967296 gives 999 rather than wrapping to 0. A paper size counts only when
// width and height are both positive numbers that fit a float, so 1e-50 or a width sent alone
// leaves it unset.
PrintRequest print_request(std::function<void(PrintRequest&)> edit) {
  PrintRequest r;
  edit(r);
  return r;
}

// Wraps the edited request as the ev::Print alternative, so a row can compare it with the popped
// UserEvent.
ev::Print print_with(std::function<void(PrintRequest&)> edit) { return {print_request(std::move(edit))}; }

// The same wrapping for the ev::ExportImages alternative.
ev::ExportImages export_with(std::function<void(ExportImagesRequest&)> edit) {
  return {export_request(std::move(edit))};
}

// One row of the table; name reaches the failure output through SCOPED_TRACE.
struct Case {
  std::string name;
  // Rows holding NUL bytes build this from std::string literals with the s suffix, because a plain
  // char pointer would end at the first NUL.
  std::string text;
  // The exact event expected, down to derived members. For rotate, degrees keep their lowest 32
  // bits and "left" negates them: 4294967476 (2^32 + 180) gives 180, 2^31 reads as INT32_MIN and
  // stays there when negated, -90 to the left gives 90, and -2^63 gives 0.
  std::optional<UserEvent> want;  // nullopt: dropped
};

// Built once, on the first call, and shared by reference. The number rows fix how a page is read:
// a negative, fractional, exponent-form or -0 value, or one past 64 bits, reads as 1. A value that
// fits keeps its lowest 32 bits, and a result of 0 becomes 1. So 4294967299 (2^32 + 3) gives page
// 3, 2^32 gives 0 and then 1, and 1e400 drops the whole message.
const std::vector<Case>& cases() {
  // The envelope rows fix the framing rules. A message is either an object with a string "kind"
  // and an optional "payload", or a two-element array of the same. A repeated "kind" or "payload"
  // drops the message, while other repeated keys keep their last value. Only space, tab, CR and LF
  // may surround the value. A payload that is missing, null or not an object leaves every member
  // at its default.
  static const std::vector<Case> table = {
      // The envelope.
      {"no payload", R"({"kind":"page-changed"})", ev::PageChanged{1}},
      {"null payload", R"({"kind":"page-changed","payload":null})", ev::PageChanged{1}},
      {"array form", R"(["page-changed",{"currentPage":7}])", ev::PageChanged{7}},
      {"array form, null payload", R"(["page-changed",null])", ev::PageChanged{1}},
      {"array of one", R"(["page-changed"])", std::nullopt},
      {"array of three", R"(["page-changed",{},1])", std::nullopt},
      {"payload before kind, other members ignored",
       R"({"payload":{"currentPage":3},"x":1,"x":2,"kind":"page-changed"})", ev::PageChanged{3}},
      {"kind twice", R"({"kind":"page-changed","kind":"page-changed"})", std::nullopt},
      {"kind twice, second different", R"({"kind":"pdf-password","kind":"page-changed"})", std::nullopt},
      {"payload twice", R"({"kind":"page-changed","payload":{},"payload":{}})", std::nullopt},
      {"payload twice, first null", R"({"kind":"page-changed","payload":null,"payload":{}})", std::nullopt},
      {"repeated payload key keeps the last", R"({"kind":"page-changed","payload":{"currentPage":2,"currentPage":5}})",
       ev::PageChanged{5}},
      {"nested kind member is not the envelope's",
       R"({"kind":"page-changed","payload":{"kind":"x","kind":"y","currentPage":4}})", ev::PageChanged{4}},
      {"trailing white space", "{\"kind\":\"page-changed\"} \r\n\t", ev::PageChanged{1}},
      {"leading white space", " \n{\"kind\":\"page-changed\"}", ev::PageChanged{1}},
      {"trailing text", R"({"kind":"page-changed"} x)", std::nullopt},
      {"two values", R"({"kind":"page-changed"}{})", std::nullopt},
      {"trailing no-break space", "{\"kind\":\"page-changed\"}\u00A0", std::nullopt},
      {"trailing vertical tab", "{\"kind\":\"page-changed\"}\v", std::nullopt},
      {"trailing form feed", "{\"kind\":\"page-changed\"}\f", std::nullopt},
      {"trailing ideographic space", "{\"kind\":\"page-changed\"}\u3000", std::nullopt},
      // The parser reads a NUL byte as the end of the text; the text is refused
      // wherever the byte stands, so what follows it is never given an event.
      {"NUL, then a second message",
       "{\"kind\":\"page-changed\"}\0{\"kind\":\"rotate\"}"s, std::nullopt},
      {"NUL at the end", "{\"kind\":\"page-changed\"}\0"s, std::nullopt},
      {"NUL after white space", "{\"kind\":\"page-changed\"} \n\0 x"s, std::nullopt},
      {"NUL first", "\0{\"kind\":\"page-changed\"}"s, std::nullopt},
      {"NUL inside a string", "{\"kind\":\"page-changed\",\"payload\":{\"x\":\"a\0b\"}}"s,
       std::nullopt},
      {"escaped NUL inside a string", R"({"kind":"page-changed","payload":{"x":"a\u0000b"}})", ev::PageChanged{1}},
      {"truncated", R"({"kind":"page-changed")", std::nullopt},
      {"empty", "", std::nullopt},
      {"not JSON", "page-changed", std::nullopt},
      {"comment", R"({"kind":"page-changed"} // x)", std::nullopt},
      {"kind missing", R"({"payload":{}})", std::nullopt},
      {"kind not a string", R"({"kind":1})", std::nullopt},
      {"kind null", R"({"kind":null})", std::nullopt},
      {"top level string", R"("page-changed")", std::nullopt},
      {"kinds are case-sensitive", R"({"kind":"PRINT"})", std::nullopt},
      {"kind with a space", R"({"kind":"print "})", std::nullopt},
      {"unknown kind", R"({"kind":"open"})", std::nullopt},
      {"debug-ready", R"({"kind":"debug-ready","payload":{"href":"velno://localhost/","ua":"x"}})", std::nullopt},
      {"console.warn", R"({"kind":"console.warn","payload":["a"]})", std::nullopt},
      {"console.error", R"({"kind":"console.error","payload":["a"]})", std::nullopt},
      {"payload not an object", R"({"kind":"page-changed","payload":[5]})", ev::PageChanged{1}},
      {"invalid UTF-8 in a string", "{\"kind\":\"page-changed\",\"payload\":{\"x\":\"\xFF\"}}", std::nullopt},
      {"escaped kind", R"({"kind":"page\u002dchanged"})", ev::PageChanged{1}},
      {"nesting within the limit", R"({"kind":"page-changed","payload":{"x":)" + nested(100) + "}}",
       ev::PageChanged{1}},
      {"nesting beyond the limit", R"({"kind":"page-changed","payload":{"x":)" + nested(5000) + "}}",
       std::nullopt},

      // Counts and page numbers.
      {"page 0 reads as 1", R"({"kind":"page-changed","payload":{"currentPage":0}})", ev::PageChanged{1}},
      {"negative page", R"({"kind":"page-changed","payload":{"currentPage":-3}})", ev::PageChanged{1}},
      {"page as a string", R"({"kind":"page-changed","payload":{"currentPage":"5"}})", ev::PageChanged{1}},
      {"fractional page", R"({"kind":"page-changed","payload":{"currentPage":2.0}})", ev::PageChanged{1}},
      {"page in exponent form", R"({"kind":"page-changed","payload":{"currentPage":2e0}})", ev::PageChanged{1}},
      {"page -0", R"({"kind":"page-changed","payload":{"currentPage":-0}})", ev::PageChanged{1}},
      {"page keeps its lowest 32 bits", R"({"kind":"page-changed","payload":{"currentPage":4294967299}})",
       ev::PageChanged{3}},
      {"page 2^32 reads as 0, then 1", R"({"kind":"page-changed","payload":{"currentPage":4294967296}})",
       ev::PageChanged{1}},
      {"page beyond 64 bits", R"({"kind":"page-changed","payload":{"currentPage":18446744073709551621}})",
       ev::PageChanged{1}},
      {"number out of range", R"({"kind":"page-changed","payload":{"currentPage":1e400}})", std::nullopt},

      // Kinds without members.
      {"open-current-file-folder", R"({"kind":"open-current-file-folder","payload":{"x":1}})",
       ev::OpenCurrentFileFolder{}},
      {"show-main-context-menu", R"({"kind":"show-main-context-menu"})", ev::ShowMainContextMenu{}},
      {"export-images-pick-dir", R"({"kind":"export-images-pick-dir"})", ev::ExportImagesPickDir{}},
      {"export-images-pick-dir from the folder shown",
       R"({"kind":"export-images-pick-dir","payload":{"baseDir":"/home/u/out"}})",
       ev::ExportImagesPickDir{std::filesystem::path("/home/u/out")}},
      {"export-images-pick-dir, a blank folder", R"({"kind":"export-images-pick-dir","payload":{"baseDir":" "}})",
       ev::ExportImagesPickDir{}},
      {"merge-pick-dir", R"({"kind":"merge-pick-dir"})", ev::MergePickDir{}},
      {"print-window-close", R"(["print-window-close",null])", ev::PrintWindowClose{}},

      // export-images
      {"export defaults", R"({"kind":"export-images","payload":{"baseDir":"/out"}})", export_with([](auto&) {})},
      {"export every member",
       R"({"kind":"export-images","payload":{"format":"JPEG","baseDir":" /out ","folderName":" f ","from":2,"to":5,"dpi":150,"color":"Gray","quality":5}})",
       export_with([](auto& r) {
         // Assigns the whole request: quality 5 becomes level 4, "Gray" sets grayscale and "JPEG"
         // clears png. baseDir and folderName keep their spaces, because strings are only checked
         // for being blank and never trimmed. A blank baseDir, such as three spaces or U+3000,
         // drops the message.
         r = {.png = false, .from = 2, .to = 5, .dpi = 150, .quality_level = 4, .grayscale = true,
              .base_dir = " /out ", .folder_name = " f "};
       })},
      {"export jpg", R"({"kind":"export-images","payload":{"baseDir":"/out","format":"jpg"}})",
       export_with([](auto& r) { r.png = false; })},
      {"export format with a space", R"({"kind":"export-images","payload":{"baseDir":"/out","format":" jpg"}})",
       export_with([](auto&) {})},
      {"export grayscale", R"({"kind":"export-images","payload":{"baseDir":"/out","color":"GRAYSCALE"}})",
       export_with([](auto& r) { r.grayscale = true; })},
      {"export dpi 20", R"({"kind":"export-images","payload":{"baseDir":"/out","dpi":20}})",
       export_with([](auto& r) { r.dpi = 72; })},
      {"export dpi 1000", R"({"kind":"export-images","payload":{"baseDir":"/out","dpi":1000}})",
       export_with([](auto& r) { r.dpi = 600; })},
      {"export dpi 300.5", R"({"kind":"export-images","payload":{"baseDir":"/out","dpi":300.5}})",
       export_with([](auto&) {})},
      {"export dpi 2^32+100", R"({"kind":"export-images","payload":{"baseDir":"/out","dpi":4294967396}})",
       export_with([](auto& r) { r.dpi = 100; })},
      {"export quality 0", R"({"kind":"export-images","payload":{"baseDir":"/out","quality":0}})",
       export_with([](auto& r) { r.quality_level = 2; })},
      {"export quality 1", R"({"kind":"export-images","payload":{"baseDir":"/out","quality":1}})",
       export_with([](auto& r) { r.quality_level = 0; })},
      {"export quality 9", R"({"kind":"export-images","payload":{"baseDir":"/out","quality":9}})",
       export_with([](auto& r) { r.quality_level = 2; })},
      {"export from only", R"({"kind":"export-images","payload":{"baseDir":"/out","from":4}})",
       export_with([](auto& r) { r.from = r.to = 4; })},
      {"export from 0, to 0", R"({"kind":"export-images","payload":{"baseDir":"/out","from":0,"to":0}})",
       export_with([](auto&) {})},
      {"export baseDir of three spaces", R"({"kind":"export-images","payload":{"baseDir":"   "}})", std::nullopt},
      {"export baseDir ideographic space", R"({"kind":"export-images","payload":{"baseDir":"\u3000"}})",
       std::nullopt},
      {"export baseDir missing", R"({"kind":"export-images","payload":{}})", std::nullopt},
      {"export baseDir not a string", R"({"kind":"export-images","payload":{"baseDir":1}})", std::nullopt},

      // Merge uploads.
      {"merge-add-bytes", R"({"kind":"merge-add-bytes","payload":{"name":" a.pdf","bytesB64":"JVBERg=="}})",
       ev::MergeAddBytes{" a.pdf", {'%', 'P', 'D', 'F'}}},
      {"merge-add-bytes blank name", R"({"kind":"merge-add-bytes","payload":{"name":" ","bytesB64":"JVBERg=="}})",
       std::nullopt},
      {"merge-add-bytes empty data", R"({"kind":"merge-add-bytes","payload":{"name":"a","bytesB64":""}})",
       std::nullopt},
      {"merge-add-bytes bad data", R"({"kind":"merge-add-bytes","payload":{"name":"a","bytesB64":"JVBERg="}})",
       std::nullopt},
      {"merge-add-begin", R"({"kind":"merge-add-begin","payload":{"id":"u1","name":"a.pdf","totalBytes":5000000000}})",
       ev::MergeAddBegin{5000000000, "u1", "a.pdf"}},
      {"merge-add-begin size negative", R"({"kind":"merge-add-begin","payload":{"id":"u1","name":"a","totalBytes":-1}})",
       ev::MergeAddBegin{0, "u1", "a"}},
      {"merge-add-begin blank id", R"({"kind":"merge-add-begin","payload":{"id":"\t","name":"a"}})", std::nullopt},
      {"merge-add-begin no name", R"({"kind":"merge-add-begin","payload":{"id":"u1"}})", std::nullopt},
      {"merge-add-chunk", R"({"kind":"merge-add-chunk","payload":{"id":" a ","dataB64":"AAEC","isLast":true}})",
       ev::MergeAddChunk{true, " a ", {0, 1, 2}}},
      {"merge-add-chunk isLast not true", R"({"kind":"merge-add-chunk","payload":{"id":"a","dataB64":"AAE=","isLast":"true"}})",
       ev::MergeAddChunk{false, "a", {0, 1}}},
      {"merge-add-chunk line break", R"({"kind":"merge-add-chunk","payload":{"id":"a","dataB64":"AAEC\n"}})",
       std::nullopt},
      {"merge-add-chunk trailing bits", R"({"kind":"merge-add-chunk","payload":{"id":"a","dataB64":"AAF="}})",
       std::nullopt},
      {"merge-add-chunk blank id", R"({"kind":"merge-add-chunk","payload":{"id":"\u2028","dataB64":"AAEC"}})",
       std::nullopt},
      {"merge-save", R"({"kind":"merge-save","payload":{"baseDir":"/d","fileName":""}})", ev::MergeSave{"/d", ""}},
      {"merge-save blank dir", R"({"kind":"merge-save","payload":{"baseDir":"\u00a0","fileName":"x"}})",
       std::nullopt},

      // print
      {"print defaults", R"({"kind":"print"})", print_with([](auto&) {})},
      {"print every member",
       R"({"kind":"print","payload":{"mode":"BW","duplex":"LONG","printer":" P1 ","devmodeB64":"","copies":5,"orientation":"Landscape","pagesMode":"current","currentPage":0,"from":3,"fromPrintWindow":true,"autoSelectPaperWidthPt":595.3,"autoSelectPaperHeightPt":842,"scaleMode":"actual-size","placement":"Bottom"}})",
       print_with([](auto& r) {
         // Enum words match regardless of case ("BW", "LONG", "Landscape") but are not trimmed, as
         // the "bw " row shows. The printer name keeps its spaces, and devmodeB64 is stored as
         // given, without decoding.
         r.mode = PrintMode::bw;
         r.duplex = DuplexMode::long_edge;
         r.printer = " P1 ";
         r.devmode_b64 = "";
         r.copies = 5;
         r.orientation = PageOrientation::landscape;
         // "current" takes currentPage, here 0 and so read as 1. The sent "from" of 3 plays no
         // part in a current-page selection.
         r.pages = {.kind = PageSelection::Kind::current, .current_page = 1};
         r.from_print_window = true;
         // Both sizes are positive, so the paper size is kept, narrowed to float.
         r.auto_select_paper = {{595.3f, 842.0f}};
         // "actual-size" maps to the same scale mode as "ACTUAL" does in a later row.
         r.scale_mode = PrintScaleMode::actual;
         r.placement = PrintPlacement::bottom;
       })},
      {"print mode with a space", R"({"kind":"print","payload":{"mode":"bw "}})", print_with([](auto&) {})},
      {"print duplex short", R"({"kind":"print","payload":{"duplex":"short"}})",
       print_with([](auto& r) { r.duplex = DuplexMode::short_edge; })},
      {"print scale actual", R"({"kind":"print","payload":{"scaleMode":"ACTUAL","placement":"left"}})",
       print_with([](auto& r) {
         r.scale_mode = PrintScaleMode::actual;
         r.placement = PrintPlacement::left;
       })},
      {"print devmode not a string", R"({"kind":"print","payload":{"devmodeB64":5}})", print_with([](auto&) {})},
      {"print devmode not decoded", R"({"kind":"print","payload":{"devmodeB64":"not base64"}})",
       print_with([](auto& r) { r.devmode_b64 = "not base64"; })},
      {"print copies 0", R"({"kind":"print","payload":{"copies":0}})", print_with([](auto&) {})},
      {"print copies 998", R"({"kind":"print","payload":{"copies":998}})",
       print_with([](auto& r) { r.copies = 998; })},
      {"print copies 999", R"({"kind":"print","payload":{"copies":999}})",
       print_with([](auto& r) { r.copies = 999; })},
      {"print copies 5000", R"({"kind":"print","payload":{"copies":5000}})",
       print_with([](auto& r) { r.copies = 999; })},
      {"print copies 2^32 compared whole", R"({"kind":"print","payload":{"copies":4294967296}})",
       print_with([](auto& r) { r.copies = 999; })},
      {"print copies fractional", R"({"kind":"print","payload":{"copies":2.5}})", print_with([](auto&) {})},
      {"print copies negative", R"({"kind":"print","payload":{"copies":-2}})", print_with([](auto&) {})},
      {"print range from only", R"({"kind":"print","payload":{"pagesMode":"range","from":4}})",
       print_with([](auto& r) { r.pages = {.kind = PageSelection::Kind::range, .from = 4, .to = 4}; })},
      {"print range to only", R"({"kind":"print","payload":{"pagesMode":"RANGE","to":9,"currentPage":7}})",
       print_with([](auto& r) { r.pages = {.kind = PageSelection::Kind::range, .from = 1, .to = 9}; })},
      {"print range of zeros", R"({"kind":"print","payload":{"pagesMode":"range","from":0,"to":0}})",
       print_with([](auto& r) { r.pages = {.kind = PageSelection::Kind::range, .from = 1, .to = 1}; })},
      {"print current page kept", R"({"kind":"print","payload":{"pagesMode":"current","currentPage":6}})",
       print_with([](auto& r) { r.pages = {.kind = PageSelection::Kind::current, .current_page = 6}; })},
      {"print unknown pages mode", R"({"kind":"print","payload":{"pagesMode":"odd","from":2}})",
       print_with([](auto&) {})},
      {"print paper height 0", R"({"kind":"print","payload":{"autoSelectPaperWidthPt":595.3,"autoSelectPaperHeightPt":0}})",
       print_with([](auto&) {})},
      {"print paper width only", R"({"kind":"print","payload":{"autoSelectPaperWidthPt":595.3}})",
       print_with([](auto&) {})},
      {"print paper as text", R"({"kind":"print","payload":{"autoSelectPaperWidthPt":"595","autoSelectPaperHeightPt":842}})",
       print_with([](auto&) {})},
      {"print paper negative", R"({"kind":"print","payload":{"autoSelectPaperWidthPt":-595,"autoSelectPaperHeightPt":842}})",
       print_with([](auto&) {})},
      {"print paper below float range", R"({"kind":"print","payload":{"autoSelectPaperWidthPt":1e-50,"autoSelectPaperHeightPt":842}})",
       print_with([](auto&) {})},

      // The print window and printers.
      {"printers-request", R"({"kind":"printers-request"})", ev::PrintersRequest{true}},
      {"printers-request bw", R"({"kind":"printers-request","payload":{"mode":"bW"}})", ev::PrintersRequest{false}},
      {"printers-request mode not text", R"({"kind":"printers-request","payload":{"mode":0}})",
       ev::PrintersRequest{true}},
      {"print-window-open", R"({"kind":"print-window-open","payload":{"mode":"bw","currentPage":0}})",
       ev::PrintWindowOpen{false, 1}},
      {"print-window-open color", R"({"kind":"print-window-open","payload":{"mode":"color","currentPage":12}})",
       ev::PrintWindowOpen{true, 12}},
      {"printer-select", R"({"kind":"printer-select","payload":{"mode":"bw","printer":" P "}})",
       ev::PrinterSelect{false, " P "}},
      {"printer-select blank", R"({"kind":"printer-select","payload":{"printer":"\u3000 "}})", std::nullopt},
      {"printer-select missing", R"({"kind":"printer-select","payload":{"mode":"bw"}})", std::nullopt},
      {"printer-properties", R"({"kind":"printer-properties","payload":{"printer":"P","devmodeB64":"AAAA"}})",
       ev::PrinterProperties{true, "P", "AAAA"}},
      {"printer-properties no devmode", R"({"kind":"printer-properties","payload":{"printer":"P","devmodeB64":null}})",
       ev::PrinterProperties{true, "P", std::nullopt}},
      {"printer-properties blank", R"({"kind":"printer-properties","payload":{"printer":""}})", std::nullopt},

      // rotate
      {"rotate defaults", R"({"kind":"rotate"})", ev::Rotate{false, 1, 90}},
      {"rotate left 180", R"({"kind":"rotate","payload":{"scope":"ALL","currentPage":0,"direction":"LEFT","degrees":180}})",
       ev::Rotate{true, 0, -180}},
      {"rotate left -90", R"({"kind":"rotate","payload":{"direction":"left","degrees":-90}})", ev::Rotate{false, 1, 90}},
      {"rotate 90.0", R"({"kind":"rotate","payload":{"degrees":90.0,"direction":"left"}})", ev::Rotate{false, 1, -90}},
      {"rotate degrees as text", R"({"kind":"rotate","payload":{"degrees":"180"}})", ev::Rotate{false, 1, 90}},
      {"rotate cut to 32 bits", R"({"kind":"rotate","payload":{"degrees":4294967476}})", ev::Rotate{false, 1, 180}},
      {"rotate 2^31", R"({"kind":"rotate","payload":{"degrees":2147483648}})",
       ev::Rotate{false, 1, std::numeric_limits<std::int32_t>::min()}},
      {"rotate left 2^31 wraps", R"({"kind":"rotate","payload":{"degrees":2147483648,"direction":"left"}})",
       ev::Rotate{false, 1, std::numeric_limits<std::int32_t>::min()}},
      {"rotate 2^63", R"({"kind":"rotate","payload":{"degrees":9223372036854775808}})", ev::Rotate{false, 1, 90}},
      {"rotate -2^63", R"({"kind":"rotate","payload":{"degrees":-9223372036854775808}})", ev::Rotate{false, 1, 0}},
      {"rotate scope with a space", R"({"kind":"rotate","payload":{"scope":"all "}})", ev::Rotate{false, 1, 90}},

      // extract
      {"extract defaults", R"({"kind":"extract"})", ev::Extract{false, 1, std::nullopt, std::nullopt}},
      {"extract null from", R"({"kind":"extract","payload":{"mode":"Range","currentPage":0,"from":null,"to":3}})",
       ev::Extract{true, 0, std::nullopt, 3}},
      {"extract from 0 kept", R"({"kind":"extract","payload":{"mode":"range","from":0,"to":4294967297}})",
       ev::Extract{true, 1, 0, 1}},
      {"extract bad bounds", R"({"kind":"extract","payload":{"from":-1,"to":2.5}})",
       ev::Extract{false, 1, std::nullopt, std::nullopt}},

      // Passwords.
      {"pdf-password untrimmed", R"({"kind":"pdf-password","payload":{"password":" pw"}})", ev::PdfPassword{" pw"}},
      // Blanks alone are a password; only the empty text is none.
      {"pdf-password two spaces", R"({"kind":"pdf-password","payload":{"password":"  "}})", ev::PdfPassword{"  "}},
      {"pdf-password ideographic space", R"({"kind":"pdf-password","payload":{"password":"\u3000"}})",
       ev::PdfPassword{"\u3000"}},
      {"pdf-password empty", R"({"kind":"pdf-password","payload":{"password":""}})", std::nullopt},
      {"pdf-password not text", R"({"kind":"pdf-password","payload":{"password":123}})", std::nullopt},
      {"pdf-password missing", R"({"kind":"pdf-password"})", std::nullopt},
      {"pdf-password zero-width space is not blank", R"({"kind":"pdf-password","payload":{"password":"\u200b"}})",
       ev::PdfPassword{"\u200b"}},
      {"save-encrypted new", R"({"kind":"save-encrypted","payload":{"password":"x"}})", ev::SaveEncrypted{false, "x"}},
      {"save-encrypted same", R"({"kind":"save-encrypted","payload":{"mode":"SAME","password":"x "}})",
       ev::SaveEncrypted{true, "x "}},
      {"save-encrypted same-path", R"({"kind":"save-encrypted","payload":{"mode":"same-path","password":"x"}})",
       ev::SaveEncrypted{true, "x"}},
      {"save-encrypted other mode", R"({"kind":"save-encrypted","payload":{"mode":"samepath","password":"x"}})",
       ev::SaveEncrypted{false, "x"}},
      {"save-encrypted blank", R"({"kind":"save-encrypted","payload":{"mode":"same","password":"\r\n"}})",
       ev::SaveEncrypted{true, "\r\n"}},
      {"save-encrypted empty", R"({"kind":"save-encrypted","payload":{"password":""}})", std::nullopt},

      // Theme and recognition.
      {"set-native-theme dark", R"({"kind":"set-native-theme","payload":{"dark":true}})", ev::SetNativeTheme{true}},
      {"set-native-theme not a flag", R"({"kind":"set-native-theme","payload":{"dark":1}})", ev::SetNativeTheme{false}},
      {"set-native-theme auto", R"({"kind":"set-native-theme","payload":{"dark":false,"theme":"auto"}})",
       ev::SetNativeTheme{false, true}},
      {"set-native-theme forced", R"({"kind":"set-native-theme","payload":{"dark":true,"theme":"dark"}})",
       ev::SetNativeTheme{true, false}},
      {"pdf-open-failed", R"({"kind":"pdf-open-failed","payload":{"generation":7}})", ev::PdfOpenFailed{7}},
      {"pdf-open-failed without its open", R"({"kind":"pdf-open-failed"})", ev::PdfOpenFailed{0}},
      {"first-page-shown dark", R"({"kind":"first-page-shown","payload":{"dark":true}})", ev::FirstPageShown{true}},
      {"first-page-shown without a scheme", R"({"kind":"first-page-shown"})", ev::FirstPageShown{false}},
      {"ocr-start defaults", R"({"kind":"ocr-start"})", ev::OcrStart{false, false, false, "ja"}},
      {"ocr-start as sent", R"({"kind":"ocr-start","payload":{"lang":"EN ","deskew":true,"denoise":false,"contrast":true}})",
       ev::OcrStart{true, false, true, "EN "}},
  };
  return table;
}

TEST(IpcDispatch, EveryKindParsesByItsRules) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const std::optional<UserEvent> got = dispatched(c.text);
    if (!c.want) {
      // gtest evaluates the streamed message only when the expectation fails, that is when got
      // holds an event, so got->index() is never read from an empty optional.
      EXPECT_FALSE(got.has_value()) << "event " << got->index() << " sent for a dropped message";
      continue;
    }
    // ASSERT returns from the whole test body, so the dereferences below never meet nullopt and no
    // later row runs after such a drop.
    ASSERT_TRUE(got.has_value()) << "dropped";
    // Comparing the alternative first makes a wrong kind show up as two index numbers, before the
    // member-wise comparison below.
    EXPECT_EQ(got->index(), c.want->index());
    EXPECT_TRUE(*got == *c.want);
  }
}

TEST(IpcDispatch, OnlyTheMainWindowsPageReportsItsPageAndFailedOpens) {
  auto queue = EventQueue::create(nullptr);
  const char* messages[] = {R"({"kind":"page-changed","payload":{"currentPage":2}})",
                            R"({"kind":"pdf-open-failed","payload":{"generation":1}})",
                            R"({"kind":"first-page-shown","payload":{"dark":true}})",
                            R"({"kind":"print-window-close"})"};
  // The third argument marks each message as coming from a window other than the main one. Of the
  // four kinds sent, only print-window-close may produce an event.
  for (const char* text : messages) dispatch_ipc_message(text, queue->proxy(), PageOrigin::other_window);
  std::vector<UserEvent> got;
  while (auto e = queue->pop()) got.push_back(std::move(*e));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(got[0] == UserEvent(ev::PrintWindowClose{}));
}

TEST(IpcDispatch, ClosedLoopDropsTheEventQuietly) {
  auto queue = EventQueue::create(nullptr);
  // The queue is closed before anything is posted through its proxy.
  queue->close();
  // The message is otherwise valid, so only the closed queue keeps it from becoming an event. The
  // call must still return normally.
  dispatch_ipc_message(R"({"kind":"merge-add-chunk","payload":{"id":"a","dataB64":"AAEC"}})", queue->proxy());
  EXPECT_FALSE(queue->pop().has_value());
}

}  // namespace
}  // namespace velno
