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

#include "render_helper/page_job.hpp"

namespace velno {

// The first byte of every head.
enum class HelperMessageKind : std::uint8_t {
  job = 'J',            // page server -> helper
  answer = 'A',         // helper -> page server
  out_of_memory = 'M',  // helper -> page server: it is ending, past its memory limit
  crashed = 'C',        // helper -> page server: it is ending by a fatal signal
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
