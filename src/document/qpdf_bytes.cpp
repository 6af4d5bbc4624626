/*
 * Loads PDF bytes into qpdf and writes qpdf documents back to bytes, turning qpdf's exceptions
 * into the program's messages. load_qpdf tries each encoding of the password in turn through
 * load_once. It stops at the first failure that is not a password failure, and it refuses a page
 * tree that page_tree_objects rejects before handing the document out. save_qpdf writes to memory,
 * letting a caller adjust the writer first. qpdf_failure_reason sorts a caught failure into a
 * wrong password, too little memory, or damage.
 */
#include "document/qpdf_bytes.hpp"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QUtil.hh>

#include "document/page_tree.hpp"

namespace velno {
namespace {

constexpr const char* kDescription = "document";

// One attempt. Throws what qpdf throws.
std::unique_ptr<QPDF> load_once(std::span<const std::uint8_t> bytes, const char* password) {
  auto document = std::make_unique<QPDF>();
  // Warnings about recoverable damage are kept quiet here; the load still goes on past them.
  document->setSuppressWarnings(true);
  // qpdf reads from the caller's buffer, which is why the header asks that the bytes outlive the
  // document.
  document->processMemoryFile(kDescription, reinterpret_cast<const char*>(bytes.data()),
                              bytes.size(), password);
  return document;
}

}  // namespace

std::string qpdf_failure_text(const std::exception& failure) { return failure.what(); }

Message qpdf_failure_reason(const std::exception& failure) {
  std::string_view key = "detail.damaged";
  // Only a QPDFExc with qpdf_e_password counts as a wrong password; any other failure except
  // bad_alloc is reported as damage.
  if (const auto* qpdf = dynamic_cast<const QPDFExc*>(&failure); qpdf && qpdf->getErrorCode() == qpdf_e_password) {
    key = "detail.password_wrong";
  } else if (dynamic_cast<const std::bad_alloc*>(&failure) != nullptr) {
    key = "detail.out_of_memory";
  }
  return Message(std::string(key)).with_detail(failure.what());
}

std::expected<std::unique_ptr<QPDF>, QpdfLoadError> load_qpdf(
    std::span<const std::uint8_t> bytes, const std::optional<std::string>& password) {
  // load_once passes c_str(), which would end at the NUL, so qpdf would be tried with a shorter
  // password; such a password is refused before any attempt.
  if (password && password->find('\0') != std::string::npos) {
    constexpr std::string_view kWords = "the password contains the character U+0000";
    return std::unexpected(
        QpdfLoadError{true, std::string(kWords), Message("detail.password_wrong").with_detail(std::string(kWords))});
  }
  const std::vector<std::string> candidates =
      password ? QUtil::possible_repaired_encodings(*password) : std::vector<std::string>{""};
  QpdfLoadError last;
  for (const std::string& candidate : candidates) {
    try {
      std::unique_ptr<QPDF> document = load_once(bytes, candidate.c_str());
      // qpdf walks the page tree recursively, in nearly every page operation.
      if (auto pages = page_tree_objects(*document); !pages) {
        Message reason = too_deep_reason(pages.error());
        return std::unexpected(QpdfLoadError{false, std::move(pages.error()), std::move(reason)});
      }
      return document;
    } catch (const QPDFExc& failure) {
      last = {failure.getErrorCode() == qpdf_e_password, failure.what(), qpdf_failure_reason(failure)};
      // A wrong password moves on to the next encoding. Any other failure would recur whatever the
      // password, so the loop stops. After the last candidate, the last failure is returned.
      if (!last.needs_password) break;
    } catch (const std::exception& failure) {
      last = {false, qpdf_failure_text(failure), qpdf_failure_reason(failure)};
      break;
    }
  }
  return std::unexpected(last);
}

Message too_deep_reason(std::string words) {
  return Message("detail.page_tree_too_deep")
      .with_number("count", static_cast<std::int64_t>(kMaxPageTreeDepth))
      .with_detail(std::move(words));
}

std::expected<std::vector<std::uint8_t>, std::string> save_qpdf(
    QPDF& document, const std::function<void(QPDFWriter&)>& setup) {
  try {
    QPDFWriter writer(document);
    writer.setOutputMemory();
    if (setup) setup(writer);
    writer.write();
    const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    // The bytes are copied out of qpdf's buffer into a vector the caller owns.
    return std::vector<std::uint8_t>(buffer->getBuffer(), buffer->getBuffer() + buffer->getSize());
  } catch (const std::exception& failure) {
    return std::unexpected(qpdf_failure_text(failure));
  }
}

}  // namespace velno
