#pragma once
// The application events: everything that must change a window, the page or
// the document reaches the event-loop thread as one UserEvent. Every field is
// an owned value, so an event can be built on any thread and moved to the loop.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/document_job_kind.hpp"
#include "base/job_result.hpp"
#include "base/message.hpp"
#include "export/export_request.hpp"
#include "platform/page_stand_in.hpp"
#include "print/print_request.hpp"

namespace velno {

struct HandlerContext;

namespace ev {
// The variants, in their fixed order (the index in UserEvent is the tag).
struct MenuCommand { std::string id; bool operator==(const MenuCommand&) const = default; };
struct PageChanged { std::uint32_t current_page = 1; bool operator==(const PageChanged&) const = default; };
struct OpenCurrentFileFolder { bool operator==(const OpenCurrentFileFolder&) const = default; };
struct ShowMainContextMenu { bool operator==(const ShowMainContextMenu&) const = default; };
struct ExportImagesPickDir {
  std::optional<std::filesystem::path> shown;  // the destination the dialog shows, if any
  bool operator==(const ExportImagesPickDir&) const = default;
};
struct ExportImages { ExportImagesRequest request; bool operator==(const ExportImages&) const = default; };
struct ExportImagesDone {
  JobResult result;
  bool folder_name_refused = false;  // the dialog may take another name
  bool operator==(const ExportImagesDone&) const = default;
};
struct ExportImagesProgress {
  std::uint32_t current = 0;
  std::uint32_t total = 0;
  bool operator==(const ExportImagesProgress&) const = default;
};
struct MergePickDir { bool operator==(const MergePickDir&) const = default; };
struct MergeAddBytes {
  std::string name;
  std::vector<std::uint8_t> bytes;
  bool operator==(const MergeAddBytes&) const = default;
};
struct MergeAddBegin {
  std::uint64_t total_bytes = 0;
  std::string id;
  std::string name;
  bool operator==(const MergeAddBegin&) const = default;
};
struct MergeAddChunk {
  bool is_last = false;
  std::string id;
  std::vector<std::uint8_t> data;
  bool operator==(const MergeAddChunk&) const = default;
};
struct MergeSave {
  std::filesystem::path base_dir;
  std::string file_name;
  bool operator==(const MergeSave&) const = default;
};
struct MergeDone {
  JobResult result;
  std::uint64_t job = 0;  // the merge job it is the result of
  bool operator==(const MergeDone&) const = default;
};
struct Print { PrintRequest request; bool operator==(const Print&) const = default; };
struct PrintersRequest { bool color = false; bool operator==(const PrintersRequest&) const = default; };
struct PrintWindowOpen {
  bool color = false;
  std::uint32_t current_page = 1;
  bool operator==(const PrintWindowOpen&) const = default;
};
struct PrintWindowClose { bool operator==(const PrintWindowClose&) const = default; };
struct PrintDone { JobResult result; bool operator==(const PrintDone&) const = default; };
struct PrinterSelect {
  bool color = false;
  std::string printer;
  bool operator==(const PrinterSelect&) const = default;
};
struct PrinterProperties {
  bool color = false;
  std::string printer;
  std::optional<std::string> devmode_b64;
  bool operator==(const PrinterProperties&) const = default;
};
struct Rotate {
  bool all_pages = false;
  std::uint32_t current_page = 1;  // may be 0
  std::int32_t degrees = 90;       // negative = counter-clockwise
  bool operator==(const Rotate&) const = default;
};
struct Extract {
  bool is_range = false;
  std::uint32_t current_page = 1;  // may be 0
  std::optional<std::uint32_t> from;
  std::optional<std::uint32_t> to;
  bool operator==(const Extract&) const = default;
};
struct OpenFileDeferred {
  std::uint64_t generation = 0;
  std::filesystem::path path;
  std::string name;
  bool operator==(const OpenFileDeferred&) const = default;
};
struct OpenDroppedFile { std::filesystem::path path; bool operator==(const OpenDroppedFile&) const = default; };
struct PdfPassword { std::string password; bool operator==(const PdfPassword&) const = default; };
struct SaveEncrypted {
  bool same_path = false;
  std::string password;
  bool operator==(const SaveEncrypted&) const = default;
};
struct SetNativeTheme {
  bool dark = false;
  bool follows_desktop = false;  // the page's theme is "auto"
  bool operator==(const SetNativeTheme&) const = default;
};
struct OcrStart {
  bool deskew = false;
  bool denoise = false;
  bool contrast = false;
  std::string lang = "ja";
  bool operator==(const OcrStart&) const = default;
};
struct OcrProgress {
  std::uint32_t current = 0;
  std::uint32_t total = 0;
  std::uint32_t skipped = 0;
  bool operator==(const OcrProgress&) const = default;
};
struct OcrDone {
  bool ok = false;
  Message message;  // why it failed
  std::optional<std::vector<std::uint8_t>> pdf;
  // The document the job started from: the open generation and the
  // document's content and protection counts then (DocumentState), and the
  // password it was opened with, which takes the protection off the result
  // again should a Save As have written the document without it meanwhile.
  std::uint64_t open_generation = 0;
  std::uint64_t document_content = 0;
  std::uint64_t document_protection = 0;
  std::optional<std::string> password;
  bool operator==(const OcrDone&) const = default;
};
// A document job (an edit or a save) has ended. `finish` holds its outcome
// and applies it on the loop thread; `current` tells it whether the open
// document is still the one the job began from.
struct DocumentJobDone {
  using Finish = std::function<void(HandlerContext& ctx, bool current)>;
  std::uint64_t open_generation = 0;
  std::uint64_t document_edits = 0;
  std::shared_ptr<Finish> finish;
  DocumentJobKind kind = DocumentJobKind::save;
  bool succeeded = true;  // the job's work gave its value, not a failure
  bool operator==(const DocumentJobDone&) const = default;
};
// The main window's page could not open the file that the open of this
// generation gave it (not a PDF, or its password was not given).
struct PdfOpenFailed {
  std::uint64_t generation = 0;
  bool operator==(const PdfOpenFailed&) const = default;
};
// The last job writing one of the user's files (a save, an extraction, a
// merge, an export) has ended: a close that waits for them may end the program.
struct WritingJobsEnded {
  bool operator==(const WritingJobsEnded&) const = default;
};
// A request found the document's file no longer the one it was opened from,
// while the document had change count `edits`.
struct DocumentFileChanged {
  std::uint64_t edits = 0;
  bool operator==(const DocumentFileChanged&) const = default;
};
// A file dropped on the merge window has been read (or could not be): the
// `drop`th drop of the program, its name and path, and its bytes or why not.
struct MergeDropRead {
  std::uint64_t drop = 0;
  std::string name;
  std::filesystem::path path;
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;  // none when the read failed
  Message failure;                                         // the reason, when it did
  bool operator==(const MergeDropRead&) const = default;
};
// The page server's image for the first page's stand-in has come, for its
// ask number `ask`: what the stand-in shows, or nothing when there is no page to show.
struct StandInAnswered {
  std::uint64_t ask = 0;
  std::shared_ptr<const platform::StandInScene> scene;
  bool operator==(const StandInAnswered&) const = default;
};
// The stand-in's place was laid out at a new size (`area`), or (none) the
// user gave the window a key, a click, the wheel or a touch.
struct StandInChanged {
  std::optional<platform::PageArea> area;
  bool operator==(const StandInChanged&) const = default;
};
// The main window's page has its first page on screen, or its first load
// ended otherwise; `dark` is its colour scheme.
struct FirstPageShown {
  bool dark = false;
  bool operator==(const FirstPageShown&) const = default;
};
}  // namespace ev

using UserEvent = std::variant<
    ev::MenuCommand,            // 0
    ev::PageChanged,            // 1
    ev::OpenCurrentFileFolder,  // 2
    ev::ShowMainContextMenu,    // 3
    ev::ExportImagesPickDir,    // 4
    ev::ExportImages,           // 5
    ev::ExportImagesDone,       // 6
    ev::ExportImagesProgress,   // 7
    ev::MergePickDir,           // 8
    ev::MergeAddBytes,          // 9
    ev::MergeAddBegin,          // 10
    ev::MergeAddChunk,          // 11
    ev::MergeSave,              // 12
    ev::MergeDone,              // 13
    ev::Print,                  // 14
    ev::PrintersRequest,        // 15
    ev::PrintWindowOpen,        // 16
    ev::PrintWindowClose,       // 17
    ev::PrintDone,              // 18
    ev::PrinterSelect,          // 19
    ev::PrinterProperties,      // 20
    ev::Rotate,                 // 21
    ev::Extract,                // 22
    ev::OpenFileDeferred,       // 23
    ev::OpenDroppedFile,        // 24
    ev::PdfPassword,            // 25
    ev::SaveEncrypted,          // 26
    ev::SetNativeTheme,         // 27
    ev::OcrStart,               // 28
    ev::OcrProgress,            // 29
    ev::OcrDone,                // 30
    ev::DocumentJobDone,        // 31
    ev::PdfOpenFailed,          // 32
    ev::WritingJobsEnded,       // 33
    ev::DocumentFileChanged,    // 34
    ev::MergeDropRead,          // 35
    ev::StandInAnswered,        // 36
    ev::StandInChanged,         // 37
    ev::FirstPageShown          // 38
    >;

static_assert(std::variant_size_v<UserEvent> == 39);

}  // namespace velno
