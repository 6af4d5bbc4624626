/*
 * Turns the messages between the page server and its helper into byte heads and back. A job head
 * is the job kind byte, then the PageJob fields in a fixed order, then an optional document path.
 * A reply head is either an answer (status, password flag, page count and headers) or a last word
 * carrying only a signal. Each decoder checks the kind byte first and refuses a head that ends
 * early or has bytes left over, giving a short reason text.
 */
#include "helper_wire/page_job_wire.hpp"

#include <utility>

#include "base/wire_bytes.hpp"

namespace velno {
std::vector<std::uint8_t> encode_helper_job(const HelperJob& helper_job) {
  const PageJob& job = helper_job.job;
  // The first byte is the message kind, which decode_helper_job checks before anything else.
  WireWriter out(static_cast<std::uint8_t>(HelperMessageKind::job));
  // decode_helper_job reads these values in exactly this order, so a field added here must be read
  // at the same place there.
  out.u8(static_cast<std::uint8_t>(job.route));
  out.u32(job.page);
  out.u32(job.width);
  out.u32(job.height);
  out.f32(job.view_width);
  out.f32(job.view_height);
  out.f32(job.zoom);
  out.f32(job.dpr);
  out.f32(job.gamma);
  // Written as 1 or 0 and read back with flag().
  out.u8(job.password_required ? 1 : 0);
  out.optional_text(job.password);
  out.text(job.language);
  // Without a path, the helper takes its document from the sealed memory file sent with the
  // message.
  out.optional_text(helper_job.path ? std::optional<std::string>(helper_job.path->native()) : std::nullopt);
  return out.take();
}

std::expected<HelperJob, std::string> decode_helper_job(std::span<const std::uint8_t> head) {
  WireReader in(head);
  if (in.u8() != static_cast<std::uint8_t>(HelperMessageKind::job)) return std::unexpected("not a job");
  HelperJob helper_job;
  PageJob& job = helper_job.job;
  const std::uint8_t route = in.u8();
  // The routes are bytes 0..3 with page_fit_png last, so 4 or above is refused.
  if (route > static_cast<std::uint8_t>(PageRoute::page_fit_png)) return std::unexpected("unknown route");
  job.route = static_cast<PageRoute>(route);
  job.page = in.u32();
  job.width = in.u32();
  job.height = in.u32();
  job.view_width = in.f32();
  job.view_height = in.f32();
  job.zoom = in.f32();
  job.dpr = in.f32();
  job.gamma = in.f32();
  job.password_required = in.flag();
  job.password = in.optional_text();
  job.language = in.text();
  if (auto path = in.optional_text()) helper_job.path = std::filesystem::path(std::move(*path));
  // Leftover bytes after the path also make the job damaged, not only a short head.
  if (!in.good() || !in.at_end()) return std::unexpected("a damaged job");
  return helper_job;
}

std::vector<std::uint8_t> encode_answer_head(const PageJobAnswer& answer) {
  WireWriter out(static_cast<std::uint8_t>(HelperMessageKind::answer));
  // Sent as 32 bits. decode_helper_reply narrows it to 16 bits and refuses anything larger, such
  // as 70000.
  out.u32(answer.response.status);
  out.u8(answer.password_problem ? 1 : 0);
  out.u32(answer.page_count);
  out.u32(static_cast<std::uint32_t>(answer.response.headers.size()));
  for (const auto& [name, value] : answer.response.headers) {
    out.text(name);
    out.text(value);
  }
  return out.take();
}

std::expected<HelperReply, std::string> decode_helper_reply(std::span<const std::uint8_t> head,
                                                            std::vector<std::uint8_t> body) {
  WireReader in(head);
  HelperReply reply;
  const std::uint8_t kind = in.u8();
  // These two kinds carry only the signal, with no headers or body.
  if (kind == static_cast<std::uint8_t>(HelperMessageKind::out_of_memory) ||
      kind == static_cast<std::uint8_t>(HelperMessageKind::crashed)) {
    reply.kind = static_cast<HelperMessageKind>(kind);
    // The int went out as u32 and comes back through the same modular conversion, so a value such
    // as -1 survives the round trip.
    reply.signal = static_cast<int>(in.u32());
    if (!in.good() || !in.at_end()) return std::unexpected("a damaged last word");
    return reply;
  }
  if (kind != static_cast<std::uint8_t>(HelperMessageKind::answer)) return std::unexpected("not an answer");
  const std::uint32_t status = in.u32();
  if (status > 0xFFFF) return std::unexpected("a damaged answer");
  reply.answer.response.status = static_cast<std::uint16_t>(status);
  reply.answer.password_problem = in.flag();
  reply.answer.page_count = in.u32();
  const std::uint32_t count = in.u32();
  // Checking good() in the loop means a damaged count such as 0xFFFFFFFF stops at the first failed
  // read instead of running on.
  for (std::uint32_t i = 0; i < count && in.good(); ++i) {
    std::string name = in.text();
    std::string value = in.text();
    reply.answer.response.headers.emplace_back(std::move(name), std::move(value));
  }
  if (!in.good() || !in.at_end()) return std::unexpected("a damaged answer");
  // The body is moved in only after the head has passed every check.
  reply.answer.response.body = std::move(body);
  return reply;
}

std::vector<std::uint8_t> encode_last_word(HelperMessageKind kind, int signal) {
  WireWriter out(static_cast<std::uint8_t>(kind));
  out.u32(static_cast<std::uint32_t>(signal));
  return out.take();
}

}  // namespace velno
