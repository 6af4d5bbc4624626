#include "app/ipc_dispatch.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/base64.hpp"
#include "base/blank_text.hpp"
#include "base/payload.hpp"
#include "print/print_request.hpp"

namespace velno {
namespace {

using nlohmann::json;

// Deeper nesting than this drops the message; nothing the page sends comes close.
constexpr std::size_t kMaxDepth = 128;

// Builds the JSON value of a message for the parser, moving every string out of
// the parser instead of copying it, and notes a "kind" or "payload" member
// given twice at the top level. Inside objects a repeated key keeps its last value.
class MessageBuilder {
 public:
  json root;
  bool repeated_envelope_member = false;

  bool null() { return put(json(nullptr)); }
  bool boolean(bool value) { return put(json(value)); }
  bool number_integer(json::number_integer_t value) { return put(json(value)); }
  bool number_unsigned(json::number_unsigned_t value) { return put(json(value)); }
  bool number_float(json::number_float_t value, const std::string& /*text*/) { return put(json(value)); }
  bool string(std::string& value) { return put(json(std::move(value))); }
  bool binary(json::binary_t& value) { return put(json::binary(std::move(value))); }
  bool start_object(std::size_t /*elements*/) { return open(json::object()); }
  bool start_array(std::size_t /*elements*/) { return open(json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(std::string& name) {
    json& object = *open_.back();
    if (open_.size() == 1 && (name == "kind" || name == "payload") && object.contains(name)) {
      repeated_envelope_member = true;
    }
    slot_ = &object[std::move(name)];
    return true;
  }
  bool parse_error(std::size_t /*position*/, const std::string& /*token*/, const json::exception& /*error*/) {
    return false;
  }

 private:
  // Stores a value where the parser stands: as the root, at the end of the
  // open array, or under the key just read. A container's parent is never
  // changed while the container is open, so the pointers in open_ stay valid.
  json* place(json&& value) {
    if (open_.empty()) {
      root = std::move(value);
      return &root;
    }
    json& parent = *open_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    *slot_ = std::move(value);
    return slot_;
  }
  bool put(json&& value) {
    place(std::move(value));
    return true;
  }
  bool open(json&& container) {
    if (open_.size() >= kMaxDepth) return false;
    open_.push_back(place(std::move(container)));
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }

  std::vector<json*> open_;
  json* slot_ = nullptr;
};

// The whole text as one JSON value with nothing but white space after it.
// The parser takes a NUL byte for the end of the text, so a text holding one
// (never valid JSON: inside a string it must be escaped) is refused first.
std::optional<MessageBuilder> parse_json(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  MessageBuilder builder;
  if (!json::sax_parse(text.begin(), text.end(), &builder, json::input_format_t::json,
                       /*strict=*/true, /*ignore_comments=*/false)) {
    return std::nullopt;
  }
  return builder;
}

struct IpcMsg {
  std::string kind;
  json payload;  // null when absent
};

std::optional<IpcMsg> read_envelope(MessageBuilder& parsed) {
  if (parsed.repeated_envelope_member) return std::nullopt;
  json& doc = parsed.root;
  json* kind = nullptr;
  json* payload = nullptr;
  if (doc.is_object()) {
    if (auto it = doc.find("kind"); it != doc.end()) kind = &*it;
    if (auto it = doc.find("payload"); it != doc.end()) payload = &*it;
  } else if (doc.is_array() && doc.size() == 2) {
    kind = &doc[0];
    payload = &doc[1];
  }
  if (kind == nullptr || !kind->is_string()) return std::nullopt;
  return IpcMsg{std::move(kind->get_ref<std::string&>()), payload ? std::move(*payload) : json()};
}

// A required text: absent when missing or blank.
std::optional<std::string> required_text(Payload& p, std::string_view key) {
  std::optional<std::string> t = p.text(key);
  if (!t || is_blank(*t)) return std::nullopt;
  return t;
}

// Required base64 data: absent when missing, blank or not strict base64.
std::optional<std::vector<std::uint8_t>> required_base64(Payload& p, std::string_view key) {
  const std::optional<std::string> t = required_text(p, key);
  if (!t) return std::nullopt;
  auto bytes = base64_decode(*t);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

using Event = std::optional<UserEvent>;

Event export_images(Payload& p) {
  ExportImagesRequest r;
  const std::string format = p.text_or("format", "png");
  r.png = !(is_word(format, "jpg") || is_word(format, "jpeg"));
  std::optional<std::string> base_dir = required_text(p, "baseDir");
  if (!base_dir) return std::nullopt;
  r.base_dir = std::filesystem::path(std::move(*base_dir));
  r.folder_name = p.text_or("folderName", "");
  const std::uint32_t from = p.count_or("from", 1);
  r.from = at_least_one(from);
  r.to = at_least_one(p.count_or("to", from));
  r.dpi = std::clamp(p.count_or("dpi", 300), std::uint32_t{72}, std::uint32_t{600});
  const std::string color = p.text_or("color", "color");
  r.grayscale = is_word(color, "gray") || is_word(color, "grayscale");
  static constexpr std::uint8_t kQualityLevel[] = {2, 0, 1, 2, 3, 4};
  const std::uint32_t quality = p.count_or("quality", 3);
  r.quality_level = quality < std::size(kQualityLevel) ? kQualityLevel[quality] : 2;
  return ev::ExportImages{std::move(r)};
}

Event rotate(Payload& p) {
  const bool all_pages = is_word(p.text_or("scope", "current"), "all");
  const std::uint32_t current_page = p.count_or("currentPage", 1);  // 0 kept
  const bool left = is_word(p.text_or("direction", "right"), "left");
  // The lowest 32 bits as a signed value; negation wraps like the cut.
  auto degrees = static_cast<std::uint32_t>(static_cast<std::uint64_t>(p.integer("degrees").value_or(90)));
  if (left) degrees = 0u - degrees;
  return ev::Rotate{all_pages, current_page, static_cast<std::int32_t>(degrees)};
}

Event merge_add_bytes(Payload& p) {
  std::optional<std::string> name = required_text(p, "name");
  std::optional<std::vector<std::uint8_t>> bytes = required_base64(p, "bytesB64");
  if (!name || !bytes) return std::nullopt;
  return ev::MergeAddBytes{std::move(*name), std::move(*bytes)};
}

Event merge_add_begin(Payload& p) {
  std::optional<std::string> id = required_text(p, "id");
  std::optional<std::string> name = required_text(p, "name");
  if (!id || !name) return std::nullopt;
  return ev::MergeAddBegin{p.whole("totalBytes").value_or(0), std::move(*id), std::move(*name)};
}

Event merge_add_chunk(Payload& p) {
  std::optional<std::string> id = required_text(p, "id");
  std::optional<std::vector<std::uint8_t>> data = required_base64(p, "dataB64");
  if (!id || !data) return std::nullopt;
  return ev::MergeAddChunk{p.flag("isLast"), std::move(*id), std::move(*data)};
}

Event merge_save(Payload& p) {
  std::optional<std::string> base_dir = required_text(p, "baseDir");
  if (!base_dir) return std::nullopt;
  return ev::MergeSave{std::filesystem::path(std::move(*base_dir)), p.text_or("fileName", "")};
}

Event printer_select(Payload& p) {
  const bool color = print_in_color(p);
  std::optional<std::string> printer = required_text(p, "printer");
  if (!printer) return std::nullopt;
  return ev::PrinterSelect{color, std::move(*printer)};
}

Event printer_properties(Payload& p) {
  const bool color = print_in_color(p);
  std::optional<std::string> printer = required_text(p, "printer");
  if (!printer) return std::nullopt;
  return ev::PrinterProperties{color, std::move(*printer), p.text("devmodeB64")};
}

Event extract(Payload& p) {
  const bool is_range = is_word(p.text_or("mode", "current"), "range");
  return ev::Extract{is_range, p.count_or("currentPage", 1), p.count("from"), p.count("to")};
}

// A password: any text but the empty one, spaces included.
std::optional<std::string> password_text(Payload& p) {
  std::optional<std::string> t = p.text("password");
  if (!t || t->empty()) return std::nullopt;
  return t;
}

Event pdf_password(Payload& p) {
  std::optional<std::string> password = password_text(p);
  if (!password) return std::nullopt;
  return ev::PdfPassword{std::move(*password)};
}

Event save_encrypted(Payload& p) {
  const std::string mode = p.text_or("mode", "new");
  const bool same_path = is_word(mode, "same") || is_word(mode, "same-path");
  std::optional<std::string> password = password_text(p);
  if (!password) return std::nullopt;
  return ev::SaveEncrypted{same_path, std::move(*password)};
}

Event ocr_start(Payload& p) {
  const bool deskew = p.flag("deskew");
  const bool denoise = p.flag("denoise");
  const bool contrast = p.flag("contrast");
  return ev::OcrStart{deskew, denoise, contrast, p.text_or("lang", "ja")};
}

struct Kind {
  std::string_view name;
  Event (*read)(Payload&);
  bool main_window_only = false;
};

// The known kinds. Anything else is dropped, the page's diagnostic kinds
// ("debug-ready", "console.warn", "console.error") included.
constexpr Kind kKinds[] = {
    {"page-changed", [](Payload& p) -> Event { return ev::PageChanged{p.page_number("currentPage")}; },
     true},
    {"open-current-file-folder", [](Payload&) -> Event { return ev::OpenCurrentFileFolder{}; }},
    {"show-main-context-menu", [](Payload&) -> Event { return ev::ShowMainContextMenu{}; }},
    {"export-images-pick-dir",
     [](Payload& p) -> Event {
       std::optional<std::string> shown = p.text("baseDir");
       if (!shown || is_blank(*shown)) return ev::ExportImagesPickDir{};
       return ev::ExportImagesPickDir{std::filesystem::path(std::move(*shown))};
     }},
    {"export-images", export_images},
    {"merge-pick-dir", [](Payload&) -> Event { return ev::MergePickDir{}; }},
    {"merge-add-bytes", merge_add_bytes},
    {"merge-add-begin", merge_add_begin},
    {"merge-add-chunk", merge_add_chunk},
    {"merge-save", merge_save},
    {"print", [](Payload& p) -> Event { return ev::Print{read_print_request(p)}; }},
    {"printers-request", [](Payload& p) -> Event { return ev::PrintersRequest{print_in_color(p)}; }},
    {"print-window-open",
     [](Payload& p) -> Event {
       const bool color = print_in_color(p);
       return ev::PrintWindowOpen{color, p.page_number("currentPage")};
     }},
    {"print-window-close", [](Payload&) -> Event { return ev::PrintWindowClose{}; }},
    {"printer-select", printer_select},
    {"printer-properties", printer_properties},
    {"rotate", rotate},
    {"extract", extract},
    {"pdf-password", pdf_password},
    {"save-encrypted", save_encrypted},
    {"set-native-theme",
     [](Payload& p) -> Event {
       const bool dark = p.flag("dark");
       return ev::SetNativeTheme{dark, is_word(p.text_or("theme", ""), "auto")};
     }},
    {"ocr-start", ocr_start},
    {"pdf-open-failed",
     [](Payload& p) -> Event { return ev::PdfOpenFailed{p.whole("generation").value_or(0)}; }, true},
    {"first-page-shown", [](Payload& p) -> Event { return ev::FirstPageShown{p.flag("dark")}; }, true},
};
static_assert(std::size(kKinds) == 24);

Event event_for(IpcMsg& msg, PageOrigin origin) {
  for (const Kind& kind : kKinds) {
    if (kind.name == msg.kind) {
      if (kind.main_window_only && origin != PageOrigin::main_window) return std::nullopt;
      Payload payload(msg.payload);
      return kind.read(payload);
    }
  }
  return std::nullopt;
}

// Hides what the echo must not show, at any depth: every `password` member,
// and the text of the base64 members, which is replaced by its length.
bool mask_secrets(json& value) {
  bool masked = false;
  if (value.is_array()) {
    for (json& element : value) masked = mask_secrets(element) || masked;
  } else if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      const std::string& key = it.key();
      json& member = it.value();
      if (key == "password") {
        member = "<hidden>";
        masked = true;
      } else if ((key == "bytesB64" || key == "dataB64" || key == "devmodeB64") && member.is_string()) {
        member = "<base64 " + std::to_string(member.get_ref<const std::string&>().size()) + " chars>";
        masked = true;
      } else {
        masked = mask_secrets(member) || masked;
      }
    }
  }
  return masked;
}

// The text on one line with no control byte: every byte below 0x20 is
// written as an escape (\n, \r, \t, else \xHH).
void append_one_line(std::string& line, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20) {
      line += c;
    } else if (c == '\n') {
      line += "\\n";
    } else if (c == '\r') {
      line += "\\r";
    } else if (c == '\t') {
      line += "\\t";
    } else {
      line += "\\x";
      line += kHex[byte >> 4];
      line += kHex[byte & 0xF];
    }
  }
}

bool debug_echo_enabled() {
  const char* value = std::getenv("VELNO_DEBUG_FONTS");
  return value != nullptr && std::string_view(value) == "1";
}

// "[webview] " and the message on one line of standard error. A message that
// parsed and holds a secret is written back from its parsed value with the
// secret masked; any other parsed text is written as posted. A text that does
// not parse is written as its length only, since nothing in it can be told
// apart from a secret.
void echo(std::string_view text, const json* parsed) {
  std::string line = "[webview] ";
  std::optional<json> masked;
  if (parsed != nullptr) {
    masked = *parsed;
    if (!mask_secrets(*masked)) masked.reset();
  }
  if (parsed == nullptr) {
    line += "<unparsable message, " + std::to_string(text.size()) + " bytes>";
  } else if (masked) {
    line += masked->dump(-1, ' ', false, json::error_handler_t::replace);
  } else {
    append_one_line(line, text);
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

void dispatch_ipc_message(std::string_view text, const EventProxy& proxy, PageOrigin origin) {
  std::optional<MessageBuilder> parsed = parse_json(text);
  if (debug_echo_enabled()) echo(text, parsed ? &parsed->root : nullptr);
  if (!parsed) return;
  std::optional<IpcMsg> msg = read_envelope(*parsed);
  if (!msg) return;
  if (Event event = event_for(*msg, origin)) proxy.send(std::move(*event));
}

}  // namespace velno
