#pragma once
// The messages between the page server and its helper process, as bytes: a
// job with where its document is, and what comes back (the job's answer, or
// the helper's last word before it ends). A response body travels as the
// message's body, the rest in its head.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/http_message.hpp"
#include "helper_wire/helper_channel.hpp"

namespace velno {

// The page server's four PDFium routes.
enum class PageRoute : std::uint8_t { doc_info, page_info, page_png, page_fit_png };

// What a request of a PDFium route asks for, read from its query before the
// document is looked at.
struct PageJob {
  PageRoute route = PageRoute::doc_info;
  std::uint32_t page = 1;  // 1-based, never 0
  // page.png: the image size.
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  // page.fit.png: the free area (each at least 1), zoom and device pixel ratio.
  float view_width = 1;
  float view_height = 1;
  float zoom = 1;
  float dpr = 1;
  // The display gamma chosen for the request (image routes).
  float gamma = 1;
  // From the document source's snapshot.
  bool password_required = false;
  std::optional<std::string> password;  // exactly as stored
  // The language of the failure texts, "ja" or "en".
  std::string language = "ja";

  bool operator==(const PageJob&) const = default;
};

// The answer computed from the document.
struct PageJobAnswer {
  Response response;
  // The document did not open for want of the right password: the caller
  // records that it needs one (mark_password_required).
  bool password_problem = false;
  // The pages the document's file has (also past those that can be shown)
  // when it opened; 0 when it did not.
  std::uint32_t page_count = 0;
};

// A job as the helper receives it: with a path, the document is that file;
// without, it is the sealed memory file that comes with the message.
struct HelperJob {
  PageJob job;
  std::optional<std::filesystem::path> path;
};

std::vector<std::uint8_t> encode_helper_job(const HelperJob& job);
std::expected<HelperJob, std::string> decode_helper_job(std::span<const std::uint8_t> head);

// The head of an answer; its response body is sent as the message body.
std::vector<std::uint8_t> encode_answer_head(const PageJobAnswer& answer);

// What the helper said: an answer (the body moved into its response), or
// its last word with the signal that ends it (crashed only).
struct HelperReply {
  HelperMessageKind kind = HelperMessageKind::answer;
  PageJobAnswer answer;
  int signal = 0;
};
std::expected<HelperReply, std::string> decode_helper_reply(std::span<const std::uint8_t> head,
                                                            std::vector<std::uint8_t> body);

// The head of the helper's last word.
std::vector<std::uint8_t> encode_last_word(HelperMessageKind kind, int signal = 0);

}  // namespace velno
