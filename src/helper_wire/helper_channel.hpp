#pragma once
// What the program and its page helpers agree on: the kinds of message on a
// helper's channel, each named by the first byte of its head, and what a
// helper is started with and ends with.
#include <cstdint>
#include <optional>
#include <span>

namespace velno {

// The first byte of every head. The page server's jobs, the background jobs'
// calls and a helper's last word share the channels, so each byte names one
// kind only.
enum class HelperMessageKind : std::uint8_t {
  // The page server's job (page_job_wire.hpp).
  job = 'J',     // program -> helper
  answer = 'A',  // helper -> program
  // A background job's call (job_call_wire.hpp). It starts with its request,
  // the document's sealed memory file coming with it; the helper may then
  // send what it knows before the result.
  request = 'P',   // program -> helper: the call
  facts = 'F',     // helper -> program: the loaded page's facts
  target = 'T',    // program -> helper: where the page is drawn, or that it is not
  pages = 'N',     // helper -> program: the document's page count, before a document operation
  progress = 'G',  // helper -> program: pages done
  wanted = 'I',    // helper -> program: a document operation's further document, by its place
  input = 'U',     // program -> helper: that document (its descriptor comes with the message)
  result = 'D',    // helper -> program: the call's result
  // A helper's last word before it ends.
  out_of_memory = 'M',  // past its memory limit
  crashed = 'C',        // by a fatal signal
};

// The kind of a head, or none for an empty one (a byte that names no kind is
// told apart by comparing it with the kinds).
std::optional<HelperMessageKind> head_kind(std::span<const std::uint8_t> head);

// The exit status of a helper that ended past its memory limit.
inline constexpr int kHelperExitMemory = 3;

// The stack of the thread a document operation runs on: deep recursion in a
// library (a long chain of objects, each pointing at the next) then still
// completes. Reserved address space, hardly ever touched.
inline constexpr std::uint64_t kOperationStack = std::uint64_t{256} << 20;

}  // namespace velno
