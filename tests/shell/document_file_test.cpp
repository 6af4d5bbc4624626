// The open document against its file on disk: a file replaced, written again
// or deleted while it is shown is reopened or told as gone, never read as
// the document it replaced; edited bytes stay the document.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "i18n/wording.hpp"
#include "app/current_pdf.hpp"
#include "app/open_document.hpp"
#include "app/page_scripts.hpp"
#include "i18n/i18n.hpp"
#include "pdf_fixture.hpp"
#include "shell_fakes.hpp"

namespace velno {
namespace {

using testing::FakeShell;
using Scripts = std::vector<std::string>;

class DocumentFile : public ::testing::Test {
 protected:
  void SetUp() override {
    set_language("en");
    dir_ = fixture::make_temp_dir("document-file");
    path_ = dir_ / "doc.pdf";
    fixture::write_file(path_, fixture::make_blank_pdf(3));
    // Opened, and read as a PDF by the page; on page 2, with a password given.
    const std::uint64_t generation = shell_.state.open_generation->fetch_add(1) + 1;
    handle_open_file_deferred(ctx_, ev::OpenFileDeferred{generation, path_, "doc.pdf"});
    doc().opening = false;
    doc().password = "pw";
    doc().password_required = true;
    scripts().clear();
  }
  void TearDown() override {
    set_language("ja");
    std::filesystem::remove_all(dir_);
  }
  void replace_file(std::size_t pages) {
    fixture::write_file(dir_ / "new.pdf", fixture::make_blank_pdf(pages));
    std::filesystem::rename(dir_ / "new.pdf", path_);
  }
  void told_changed() { handle_document_file_changed(ctx_, ev::DocumentFileChanged{doc().edits}); }
  Scripts& scripts() { return shell_.view->scripts; }
  DocumentState& doc() { return *shell_.state.document; }

  FakeShell shell_;
  HandlerContext ctx_ = shell_.context();
  std::filesystem::path dir_;
  std::filesystem::path path_;
};

TEST_F(DocumentFile, AnotherFileAtThePathIsOpenedAsANewOpen) {
  const std::uint64_t edits = doc().edits;
  told_changed();  // the same file: nothing
  EXPECT_TRUE(scripts().empty());

  replace_file(5);
  handle_document_file_changed(ctx_, ev::DocumentFileChanged{edits - 1});  // about an earlier version
  EXPECT_TRUE(scripts().empty());
  told_changed();
  const std::uint64_t generation = shell_.state.open_generation->load();
  EXPECT_EQ(generation, 2u);
  EXPECT_EQ(scripts(), (Scripts{reopen_pdf_file_script("doc.pdf", generation,
                                                       "\"doc.pdf\" changed on disk and was reloaded.")}));
  EXPECT_EQ(doc().edits, edits + 1);
  EXPECT_EQ(doc().file_identity, platform::regular_file_identity(path_));
  EXPECT_TRUE(doc().opening);
  EXPECT_FALSE(doc().password_required);
  EXPECT_FALSE(doc().password);
  EXPECT_EQ(shell_.window->title, "velnoPDF — doc.pdf");
  // Told again by a request made before the reopen: nothing more.
  handle_document_file_changed(ctx_, ev::DocumentFileChanged{edits});
  EXPECT_EQ(scripts().size(), 1u);
}

TEST_F(DocumentFile, AFileGoneIsToldOnceAndCommandsSaySo) {
  std::filesystem::remove(path_);
  told_changed();
  told_changed();
  const std::string gone = alert_message_script("\"doc.pdf\" was moved or deleted.");
  EXPECT_EQ(scripts(), Scripts{gone});
  EXPECT_EQ(doc().path, path_);
  // A command says it each time, and starts nothing.
  scripts().clear();
  EXPECT_FALSE(hold_current_document(ctx_));
  EXPECT_EQ(scripts(), Scripts{gone});
  // A file of another kind at the path is not the document either.
  std::filesystem::create_directory(path_);
  scripts().clear();
  EXPECT_FALSE(hold_current_document(ctx_));
  EXPECT_EQ(scripts(), Scripts{gone});
}

TEST_F(DocumentFile, ACommandOnAReplacedFileReopensItAndAJobNeverReadsTheNewOne) {
  replace_file(1);
  EXPECT_FALSE(hold_current_document(ctx_));
  ASSERT_EQ(scripts().size(), 1u);
  EXPECT_TRUE(scripts()[0].starts_with("try { if (window.velnoReopenPdf)"));
  doc().opening = false;
  // Held on the loop, then the file changes before the job reads it.
  std::optional<HeldDocument> held = hold_current_document(ctx_);
  ASSERT_TRUE(held);
  fixture::write_file(path_, fixture::make_blank_pdf(4));
  EXPECT_EQ(word(read_held_document(*held).error()), "\"doc.pdf\" changed on disk while it was being read. Try again.");
  std::filesystem::remove(path_);
  EXPECT_EQ(word(read_held_document(*held).error()), "\"doc.pdf\" was moved or deleted.");
}

TEST_F(DocumentFile, EditedBytesStayTheDocument) {
  const std::vector<std::uint8_t> edited = fixture::make_blank_pdf(2);
  doc().bytes = edited;
  doc().unsaved = true;
  for (const bool gone : {false, true}) {
    if (gone) {
      std::filesystem::remove(path_);
    } else {
      replace_file(7);
    }
    told_changed();
    EXPECT_TRUE(scripts().empty()) << gone;
    std::optional<HeldDocument> held = hold_current_document(ctx_);
    ASSERT_TRUE(held) << gone;
    auto current = read_held_document(*held);
    ASSERT_TRUE(current) << current.error();
    EXPECT_EQ(current->bytes, edited);
  }
  EXPECT_EQ(shell_.state.open_generation->load(), 1u);
}

}  // namespace
}  // namespace velno
