// velno-doc rotate, extract, protect and unprotect, run as processes on files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <tuple>

#include "document_support.hpp"
#include "pdf_fixture.hpp"

namespace velno {
namespace {

using fixture::Encryption;
using testing::run_tool;
using Bytes = std::vector<std::uint8_t>;

// Each test gets a fresh temporary folder, removed afterwards, holding in.pdf and locked.pdf.
// in.pdf has three pages showing PAGE-1 to PAGE-3, with page 2 rotated 90. locked.pdf is its
// AES-256 copy with user password pw and owner password owner.
class DocumentCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::use_pinned_pdfium();
    dir_ = fixture::make_temp_dir("velno-doc");
    std::vector<fixture::Page> pages(3);
    for (std::size_t p = 0; p < pages.size(); ++p) {
      pages[p].content = "BT /F1 12 Tf 72 700 Td (PAGE-" + std::to_string(p + 1) + ") Tj ET";
    }
    pages[1].rotate = 90;
    plain_ = fixture::make_pdf(pages);
    fixture::write_file(in(), plain_);
    fixture::write_file(dir_ / "locked.pdf",
                        fixture::encrypt_pdf(plain_, "pw", "owner", Encryption::aes256));
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string in() const { return (dir_ / "in.pdf").string(); }
  std::string locked() const { return (dir_ / "locked.pdf").string(); }
  std::string out() const { return (dir_ / "out.pdf").string(); }
  Bytes written() const { return fixture::read_file(out()); }
  // The output without the lines that give the libraries' own words.
  static std::string message_of(const std::string& output) {
    std::string message = output;
    while (message.starts_with("[detail] ")) message.erase(0, message.find('\n') + 1);
    return message;
  }

  testing::ToolRun doc(const std::vector<std::string>& args) {
    std::vector<std::string> argv{VELNO_BINARY_DIR "/velno-doc"};
    for (const std::string& arg : args) argv.push_back(arg);
    return run_tool(argv);
  }

  std::filesystem::path dir_;
  Bytes plain_;
};

TEST_F(DocumentCommands, Rotate) {
  // A -90 turn applies to pages 1 and 3 only, giving 270, and page 2 keeps its 90.
  auto run = doc({"rotate", in(), out(), "--pages", "1,3", "--degrees", "-90"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(testing::page_rotations(written()), (std::vector<int>{270, 90, 270}));

  // With the right password the output stays encrypted, and 180 is added to every page: 0 becomes
  // 180 and 90 becomes 270.
  run = doc({"rotate", locked(), out(), "--pages", "all", "--degrees", "180", "--password", "pw"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(fixture::is_encrypted(written()));
  EXPECT_EQ(testing::page_rotations(written(), "pw"), (std::vector<int>{180, 270, 180}));

  // The output is removed so that the final check proves none of the failing runs below creates
  // it.
  std::filesystem::remove(out());
  run = doc({"rotate", in(), out(), "--pages", "2", "--degrees", "45"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output, "The rotation angle must be a multiple of 90°.\n");
  run = doc({"rotate", in(), out(), "--pages", "4", "--degrees", "90"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output, "Invalid page range (enter pages from 1 to 3)\n");
  run = doc({"rotate", locked(), out(), "--pages", "all", "--degrees", "90", "--password", "nope"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output, "Failed to decrypt the PDF (the password is incorrect)\n");
  // A non-numeric angle is a usage error (2), while a numeric angle not a multiple of 90, a page
  // beyond 3 and a wrong password are operation failures (1).
  EXPECT_EQ(doc({"rotate", in(), out(), "--pages", "1", "--degrees", "ninety"}).exit_code, 2);
  EXPECT_FALSE(std::filesystem::exists(out()));
}

TEST_F(DocumentCommands, Extract) {
  // Pages come out in document order, not in listed order: "3,1" yields PAGE-1 first, then PAGE-3.
  auto run = doc({"extract", in(), out(), "--pages", "3,1"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(fixture::page_content(written(), 0).find("PAGE-1"), std::string::npos);
  EXPECT_NE(fixture::page_content(written(), 1).find("PAGE-3"), std::string::npos);

  // Extracting from the locked file writes an unprotected document, and page 2's 90 rotation
  // travels with it.
  run = doc({"extract", locked(), out(), "--pages", "2-3", "--password", "pw"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_FALSE(fixture::is_encrypted(written()));
  EXPECT_EQ(testing::page_rotations(written()), (std::vector<int>{90, 0}));

  // A failed extraction or write leaves the file that was there.
  const Bytes before = written();
  // A range end far past the page count is refused like any other out-of-range page, and out.pdf
  // keeps the bytes of the previous run.
  run = doc({"extract", in(), out(), "--pages", "2-4294967295"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output, "Invalid page range (enter pages from 1 to 3)\n");
  EXPECT_EQ(written(), before);
  // The parent folder does not exist, so the save fails.
  run = doc({"extract", in(), (dir_ / "missing" / "out.pdf").string(), "--pages", "1"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(message_of(run.output).starts_with("Failed to save: ")) << run.output;
  // A missing input yields a message that names that file.
  run = doc({"extract", (dir_ / "absent.pdf").string(), out(), "--pages", "1"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.output.find("absent.pdf"), std::string::npos) << run.output;
}

TEST_F(DocumentCommands, ProtectAndUnprotect) {
  auto run = doc({"protect", in(), out(), "--new-password", "clé secrète"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(run_tool({"pdfinfo", "-upw", "cl\xE9 secr\xE8te", out()}).exit_code, 0);

  const std::string relocked = (dir_ / "relocked.pdf").string();
  run = doc({"protect", out(), relocked, "--new-password", "next", "--password", "clé secrète"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  // Re-protecting an encrypted input needs its current password. A protect with neither
  // --new-password nor --same is a usage error.
  run = doc({"protect", out(), relocked, "--new-password", "next"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output, "The current password is required to save an encrypted PDF.\n");
  EXPECT_EQ(doc({"protect", in(), out()}).exit_code, 2);

  run = doc({"unprotect", relocked, out(), "--password", "next"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_FALSE(fixture::is_encrypted(written()));
  EXPECT_NE(fixture::page_content(written(), 2).find("PAGE-3"), std::string::npos);
  // After re-protection, the old password no longer opens relocked.pdf.
  run = doc({"unprotect", relocked, out(), "--password", "clé secrète"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output, "Failed to decrypt the PDF (the password is incorrect)\n");
  run = doc({"unprotect", relocked, out()});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output, "This PDF is password-protected. Enter its password first.\n");

  // A document protected by an owner password alone needs none for a copy.
  const std::string owner_only = (dir_ / "owner-only.pdf").string();
  // An empty user password with owner password owner.
  fixture::write_file(owner_only, fixture::encrypt_pdf(plain_, "", "owner", Encryption::aes256));
  run = doc({"unprotect", owner_only, out()});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_FALSE(fixture::is_encrypted(written()));

  // --same writes the document again with the protection it has.
  run = doc({"protect", locked(), out(), "--same", "--password", "pw"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  // qpdf's encryption report, read with the owner password, must be identical for the input and
  // the output.
  const auto shown = [](const std::string& file) {
    return run_tool({"qpdf", "--show-encryption", "--password=owner", file}).output;
  };
  EXPECT_EQ(shown(out()), shown(locked()));
  // A wrong password with --same fails with 1, and --same without any password is a usage error.
  run = doc({"protect", locked(), out(), "--same", "--password", "nope"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(message_of(run.output),
            "Failed to decrypt the PDF: The PDF needs a password, or the password is incorrect.\n");
  EXPECT_EQ(doc({"protect", locked(), out(), "--same"}).exit_code, 2);
}

TEST_F(DocumentCommands, InsertPrintsTheNewCurrentPage) {
  const std::string extra = (dir_ / "extra.pdf").string();
  fixture::write_file(extra, fixture::make_blank_pdf(2));
  // Two blank pages go before current page 2, so the old page 2 becomes page 4 (index 3). The
  // command prints 4, where the current page now is, and its 90 rotation moves with it.
  auto run = doc({"insert", in(), extra, out(), "--at", "before-current", "--current", "2"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(run.output, "4\n");
  EXPECT_NE(fixture::page_content(written(), 3).find("PAGE-2"), std::string::npos);
  EXPECT_EQ(testing::page_rotations(written()), (std::vector<int>{0, 0, 0, 90, 0}));

  // Appending after the last page leaves the current page at 1, the result has five pages, and the
  // protection is kept.
  run = doc({"insert", locked(), extra, out(), "--at", "after-last", "--current", "1", "--password", "pw"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(run.output, "1\n");
  EXPECT_TRUE(fixture::is_encrypted(written()));
  EXPECT_EQ(testing::page_rotations(written(), "pw").size(), 5u);

  run = doc({"insert", locked(), extra, out(), "--at", "after-last", "--current", "1"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output, "This PDF is password-protected. Enter its password first.\n");
  // An unknown --at value or a missing --current is a usage error.
  EXPECT_EQ(doc({"insert", in(), extra, out(), "--at", "middle", "--current", "1"}).exit_code, 2);
  EXPECT_EQ(doc({"insert", in(), extra, out(), "--at", "after-last"}).exit_code, 2);
}

TEST_F(DocumentCommands, DeletePrintsTheNewCurrentPage) {
  // Deleting the pages before page 3 leaves only PAGE-3, which becomes page 1.
  auto run = doc({"delete", in(), out(), "--mode", "before", "--current", "3"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(run.output, "1\n");
  EXPECT_EQ(testing::page_rotations(written()), std::vector<int>{0});
  EXPECT_NE(fixture::page_content(written(), 0).find("PAGE-3"), std::string::npos);

  // Deleting current page 3 leaves pages 1 and 2, and the page before it, 2, becomes current.
  run = doc({"delete", locked(), out(), "--mode", "current", "--current", "3", "--password", "pw"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(run.output, "2\n");
  EXPECT_EQ(testing::page_rotations(written(), "pw"), (std::vector<int>{0, 90}));

  // Asking to delete after the last page is an operation failure, while an unknown mode or a
  // current page of 0 is a usage error.
  run = doc({"delete", in(), out(), "--mode", "after", "--current", "3"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output, "There are no pages after the current page to delete.\n");
  EXPECT_EQ(doc({"delete", in(), out(), "--mode", "all", "--current", "1"}).exit_code, 2);
  EXPECT_EQ(doc({"delete", in(), out(), "--mode", "current", "--current", "0"}).exit_code, 2);
}

// A document protected by an owner password alone opens without one; a
// password given that is neither of its passwords is refused by every
// command alike, and its owner password is taken by every command.
TEST_F(DocumentCommands, APasswordGivenForAnOwnerOnlyDocumentMustBeRight) {
  const std::string owner_only = (dir_ / "owner-only.pdf").string();
  fixture::write_file(owner_only, fixture::encrypt_pdf(plain_, "", "owner", Encryption::aes256));
  const std::string extra = (dir_ / "extra.pdf").string();
  fixture::write_file(extra, fixture::make_blank_pdf(1));
  const std::vector<std::vector<std::string>> commands = {
      {"rotate", owner_only, out(), "--pages", "1", "--degrees", "90"},
      {"rotate", owner_only, out(), "--pages", "all", "--degrees", "90"},
      {"extract", owner_only, out(), "--pages", "1"},
      {"delete", owner_only, out(), "--mode", "current", "--current", "1"},
      {"insert", owner_only, extra, out(), "--at", "after-last", "--current", "1"},
      {"unprotect", owner_only, out()},
      {"export", owner_only, dir_.string(), "images", "--format", "png", "--to", "1"},
  };
  // For each command, a wrong password must fail with the incorrect-password text and write
  // nothing. Then the run without a password and the run with the owner password must both
  // succeed. out.pdf and the images folder are removed after each run so the next one starts
  // clean.
  for (const std::vector<std::string>& command : commands) {
    std::string what;
    for (const std::string& arg : command) what += arg + " ";
    std::vector<std::string> wrong = command;
    wrong.insert(wrong.end(), {"--password", "wrong"});
    const auto refused = doc(wrong);
    EXPECT_EQ(refused.exit_code, 1) << what << ": " << refused.output;
    EXPECT_NE(refused.output.find("password is incorrect"), std::string::npos) << what << ": " << refused.output;
    EXPECT_FALSE(std::filesystem::exists(out())) << what;
    std::vector<std::string> right = command;
    right.insert(right.end(), {"--password", "owner"});
    for (const auto& args : {command, right}) {
      const auto run = doc(args);
      EXPECT_EQ(run.exit_code, 0) << what << ": " << run.output;
      std::filesystem::remove(out());
      std::filesystem::remove_all(dir_ / "images");
    }
  }
  // protect --same always gets a password here, so it is checked outside the loop: a wrong one
  // fails and the owner password succeeds.
  const auto refused = doc({"protect", owner_only, out(), "--same", "--password", "wrong"});
  EXPECT_EQ(refused.exit_code, 1) << refused.output;
  EXPECT_EQ(doc({"protect", owner_only, out(), "--same", "--password", "owner"}).exit_code, 0);
}

// What would be written broken, and what is not a readable PDF, is refused
// with the reason and nothing is written: a protection copied from an
// encryption dictionary that misspells /Length (qpdf's own tool reads the
// input) would leave every page of the result undecodable; a copy without
// protection of bytes that are no PDF is no copy.
TEST_F(DocumentCommands, NothingIsWrittenThatCannotBeRead) {
  const std::string misspelt = (dir_ / "misspelt.pdf").string();
  fixture::write_file(misspelt, testing::without_encryption_length(
                                    fixture::encrypt_pdf(plain_, "pw", "owner", Encryption::aes128)));
  // qpdf accepts the damaged input itself, so the refusals below come from what would be written,
  // not from reading.
  ASSERT_EQ(run_tool({"qpdf", "--check", "--password=pw", misspelt}).exit_code, 0);
  const std::string empty = (dir_ / "empty.pdf").string();
  fixture::write_file(empty, {});
  const std::string text = (dir_ / "text.pdf").string();
  // Nine bytes of plain text, no PDF header.
  fixture::write_file(text, Bytes{'j', 'u', 's', 't', ' ', 't', 'e', 'x', 't'});
  const std::string broken = (dir_ / "broken-encrypt.pdf").string();
  fixture::write_file(broken, testing::broken_encryption(fixture::encrypt_pdf(plain_, "pw", "o", Encryption::aes128)));
  const std::string unreadable = "Page 1 of the new document could not be read back, so the document was not used.\n";
  const std::pair<std::vector<std::string>, std::string> rows[] = {
      {{"rotate", misspelt, out(), "--pages", "all", "--degrees", "90", "--password", "pw"}, unreadable},
      {{"insert", misspelt, in(), out(), "--at", "after-last", "--current", "1", "--password", "pw"}, unreadable},
      {{"protect", misspelt, out(), "--same", "--password", "pw"}, unreadable},
      {{"unprotect", empty, out()}, "Failed to parse PDF: "},
      {{"unprotect", text, out()}, "Failed to parse PDF: "},
      {{"unprotect", broken, out(), "--password", "pw"}, "Failed to parse PDF: "},
  };
  // Each row must exit with 1, start its message (after any detail lines) with the given text, and
  // leave no out.pdf.
  for (const auto& [args, start] : rows) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    const auto run = doc(args);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(message_of(run.output).starts_with(start)) << run.output;
    EXPECT_FALSE(std::filesystem::exists(out()));
  }
  // Its copy without protection reads back whole: written, every page there.
  const auto run = doc({"unprotect", misspelt, out(), "--password", "pw"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_FALSE(fixture::is_encrypted(written()));
  EXPECT_EQ(run_tool({"qpdf", "--check", out()}).exit_code, 0);
  EXPECT_NE(fixture::page_content(written(), 2).find("PAGE-3"), std::string::npos);
}

// Every document command on the hostile documents the project knows ends
// with exit 1 and the page helper's words, and writes nothing: a page tree
// nested 50,000 levels deep (qpdf's own walk of it overflows any stack), text
// that is no PDF, an encryption dictionary that no handler opens, and one that
// misspells /Length (whatever is written with its protection is unreadable).
TEST_F(DocumentCommands, HostileDocumentsEndEveryCommandWithTheHelpersText) {
  // Writes the bytes under dir_ and returns the file's path as text.
  const auto write = [&](const char* name, const Bytes& bytes) {
    fixture::write_file(dir_ / name, bytes);
    return (dir_ / name).string();
  };
  // 50,000 levels against the 1024-level limit named in the expected text.
  const std::string deep = write("deep.pdf", fixture::deep_page_tree(50'000));
  const std::string text = write("text.pdf", Bytes{'j', 'u', 's', 't', ' ', 't', 'e', 'x', 't'});
  const std::string broken =
      write("broken.pdf", testing::broken_encryption(fixture::encrypt_pdf(plain_, "pw", "o", Encryption::aes128)));
  const std::string misspelt = write(
      "misspelt.pdf", testing::without_encryption_length(fixture::encrypt_pdf(plain_, "pw", "o", Encryption::aes128)));
  const std::string too_deep = "Failed to parse PDF: The page tree is nested more than 1024 levels deep.\n";
  const std::string parse = "Failed to parse PDF: ";
  const std::string unreadable = "Page 1 of the new document could not be read back, so the document was not used.\n";
  struct Row {
    std::vector<std::string> args;
    std::string start;
  };
  // Builds the six single-input commands for one file, each with the given password arguments
  // appended.
  const auto commands = [&](const std::string& file, const std::vector<std::string>& password) {
    std::vector<std::vector<std::string>> all = {
        {"rotate", file, out(), "--pages", "all", "--degrees", "90"},
        {"insert", file, in(), out(), "--at", "after-last", "--current", "1"},
        {"delete", file, out(), "--mode", "current", "--current", "1"},
        {"extract", file, out(), "--pages", "1"},
        {"protect", file, out(), "--new-password", "new"},
        {"unprotect", file, out()},
    };
    for (auto& args : all) args.insert(args.end(), password.begin(), password.end());
    return all;
  };
  std::vector<Row> rows;
  // For the deep, text and broken files, every command plus a merge with the file as its last
  // input. The deep file's merge row expects only the shared "Failed to parse PDF: " prefix, which
  // the too-deep text also begins with.
  for (const auto& [file, password, start] :
       {std::tuple{deep, std::vector<std::string>{}, too_deep}, std::tuple{text, std::vector<std::string>{}, parse},
        std::tuple{broken, std::vector<std::string>{"--password", "pw"}, parse}}) {
    for (auto& args : commands(file, password)) rows.push_back({std::move(args), start});
    rows.push_back({{"merge", out(), in(), file}, parse});
  }
  // A protection written as it was from a dictionary that misspells /Length;
  // its copy without protection and a new protection read back whole.
  for (auto& args : commands(misspelt, {"--password", "pw"})) {
    // Only rotate, insert and delete rewrite the misspelt protection, so only they expect the
    // unreadable-page text.
    if (args[0] != "unprotect" && args[0] != "protect" && args[0] != "extract") rows.push_back({std::move(args), unreadable});
  }
  rows.push_back({{"protect", misspelt, out(), "--same", "--password", "pw"}, unreadable});
  for (const Row& row : rows) {
    // The trace names the command and the file names of its first two arguments.
    SCOPED_TRACE(row.args[0] + " " + std::filesystem::path(row.args[1]).filename().string() + " " +
                 std::filesystem::path(row.args[2]).filename().string());
    const auto run = doc(row.args);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(message_of(run.output).starts_with(row.start)) << run.output;
    EXPECT_FALSE(std::filesystem::exists(out()));
  }
}

// velno-doc speaks English: the modules' failures, details included, are
// translated whole, the libraries' words written on lines of their own before
// them, and a failed merge says what the merge window says.
TEST_F(DocumentCommands, FailuresAreInEnglish) {
  // A .pdf name that holds plain text.
  const std::string not_pdf = (dir_ / "notes.pdf").string();
  fixture::write_file(not_pdf, Bytes{'j', 'u', 's', 't', ' ', 't', 'e', 'x', 't'});
  // Covers insert, delete, export, ocr and merge. The last row merges into in.pdf, which already
  // exists, and is refused for that.
  const std::pair<std::vector<std::string>, std::string> rows[] = {
      {{"insert", in(), not_pdf, out(), "--at", "after-last", "--current", "1"},
       "Failed to parse the PDF to insert: "},
      {{"delete", in(), out(), "--mode", "before", "--current", "1"},
       "There are no pages before the current page to delete.\n"},
      {{"export", not_pdf, dir_.string(), "images", "--format", "png"},
       "Failed to read PDF: The file is not a PDF or is damaged.\n"},
      {{"export", in(), dir_.string(), "a/b", "--format", "png"},
       "The folder name contains characters that cannot be used.\n"},
      {{"ocr", not_pdf, out(), "--lang", "en"}, "Failed to parse PDF: "},
      {{"merge", out(), in(), not_pdf}, "Failed to parse PDF: "},
      {{"merge", in(), in()}, "A file with the same name already exists. Please choose a different name.\n"},
  };
  for (const auto& [args, start] : rows) {
    const auto run = doc(args);
    EXPECT_EQ(run.exit_code, 1) << args[0];
    EXPECT_TRUE(message_of(run.output).starts_with(start)) << args[0] << ": " << run.output;
  }
  // The library's own detail line comes first, on a line of its own, before the translated
  // message.
  EXPECT_TRUE(doc({"export", not_pdf, dir_.string(), "images", "--format", "png"})
                  .output.starts_with("[detail] PDFium error 3 (not a PDF or damaged)\n"));
  EXPECT_FALSE(std::filesystem::exists(out()));
}

// A FIFO or a read-only file as the output is refused before anything is
// written, and stays as it was.
TEST_F(DocumentCommands, OutputsThatAreNotWritableFilesAreRefused) {
  const std::filesystem::path pipe = dir_ / "pipe.pdf";
  // The output path is a named pipe, and kept.pdf is made readable by everyone but writable by no
  // one.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  const std::filesystem::path kept = dir_ / "kept.pdf";
  fixture::write_file(kept, Bytes{'o', 'l', 'd'});
  std::filesystem::permissions(kept, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                         std::filesystem::perms::others_read);
  const std::pair<std::vector<std::string>, std::string> rows[] = {
      {{"rotate", in(), pipe.string(), "--pages", "all", "--degrees", "90"},
       "Failed to save: " + pipe.string() + ": not a regular file\n"},
      {{"extract", in(), kept.string(), "--pages", "1"},
       "Failed to save: " + kept.string() + ": the file is read-only\n"},
  };
  // Whole output compared exactly, so no detail lines may appear.
  for (const auto& [args, text] : rows) {
    const auto run = doc(args);
    EXPECT_EQ(run.exit_code, 1) << args[0];
    EXPECT_EQ(run.output, text) << args[0];
  }
  // The pipe is still a FIFO and kept.pdf still holds its three bytes, so neither was replaced.
  EXPECT_EQ(std::filesystem::status(pipe).type(), std::filesystem::file_type::fifo);
  EXPECT_EQ(fixture::read_file(kept), (Bytes{'o', 'l', 'd'}));
}

}  // namespace
}  // namespace velno
