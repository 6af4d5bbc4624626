#include "base/atomic_file.hpp"

#include <sys/resource.h>
#include <sys/sysmacros.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "i18n/i18n.hpp"
#include "i18n/wording.hpp"
#include "../common/test_folder.hpp"

namespace velno {
namespace {

namespace fs = std::filesystem;

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

mode_t mode_of(const fs::path& path) {
  struct stat st{};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

class AtomicFile : public testing::TestFolder {
 protected:
  void SetUp() override {
    TestFolder::SetUp();
    old_umask_ = ::umask(022);
  }
  void TearDown() override {
    ::umask(old_umask_);
    TestFolder::TearDown();
  }
  // Every name in the folder: a failed or finished write leaves no temporary file.
  std::set<std::string> names() const {
    std::set<std::string> out;
    for (const auto& entry : fs::directory_iterator(dir_)) out.insert(entry.path().filename().string());
    return out;
  }
  static void write(const fs::path& path, std::string_view text, mode_t mode) {
    ASSERT_TRUE(replace_file(path, text));
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
  }

  mode_t old_umask_ = 0;
};

TEST_F(AtomicFile, ReplaceKeepsTheReplacedFilesMode) {
  const struct {
    mode_t before;
  } cases[] = {{0600}, {0640}, {0755}, {0604}};
  for (const auto& c : cases) {
    const fs::path file = dir_ / "doc.pdf";
    write(file, "old", c.before);
    ASSERT_TRUE(replace_file(file, std::string_view("new")));
    EXPECT_EQ(read_file(file).value_or(""), "new");
    EXPECT_EQ(mode_of(file), c.before) << std::oct << c.before;
  }
  // A new file takes the usual mode under the umask.
  ASSERT_TRUE(replace_file(dir_ / "fresh.pdf", std::string_view("x")));
  EXPECT_EQ(mode_of(dir_ / "fresh.pdf"), 0644u);
  EXPECT_EQ(names(), (std::set<std::string>{"doc.pdf", "fresh.pdf"}));
}

TEST_F(AtomicFile, ReplaceWritesThroughSymbolicLinks) {
  fs::create_directories(dir_ / "real");
  write(dir_ / "real" / "target.pdf", "old", 0600);
  fs::create_symlink("real/target.pdf", dir_ / "link.pdf");  // relative to the link's folder
  fs::create_symlink(dir_ / "link.pdf", dir_ / "chain.pdf");  // a link to a link

  ASSERT_TRUE(replace_file(dir_ / "chain.pdf", std::string_view("via chain")));
  EXPECT_TRUE(fs::is_symlink(dir_ / "chain.pdf"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.pdf"));
  EXPECT_EQ(read_file(dir_ / "real" / "target.pdf").value_or(""), "via chain");
  EXPECT_EQ(mode_of(dir_ / "real" / "target.pdf"), 0600u);

  // A dangling link: its target is created, the link stays.
  fs::create_symlink("real/later.pdf", dir_ / "dangling.pdf");
  ASSERT_TRUE(replace_file(dir_ / "dangling.pdf", std::string_view("made")));
  EXPECT_TRUE(fs::is_symlink(dir_ / "dangling.pdf"));
  EXPECT_EQ(read_file(dir_ / "real" / "later.pdf").value_or(""), "made");

  // A loop of links is refused without writing anything.
  fs::create_symlink("loop-b", dir_ / "loop-a");
  fs::create_symlink("loop-a", dir_ / "loop-b");
  auto looped = replace_file(dir_ / "loop-a", std::string_view("x"));
  ASSERT_FALSE(looped);
  EXPECT_NE(word(looped.error()).find("loop-a"), std::string::npos) << looped.error();
  EXPECT_EQ(names(), (std::set<std::string>{"real", "link.pdf", "chain.pdf", "dangling.pdf", "loop-a", "loop-b"}));
}

// The message in English, as a user with the English interface reads it.
std::string in_english(const Message& message) {
  const std::string saved = current_language();
  set_language("en");
  std::string english = word(message);
  set_language(saved);
  return english;
}

// What the file system holds at `path` itself (a link is not followed).
struct Node {
  bool there = false;
  mode_t mode = 0;
  ino_t inode = 0;
  dev_t device = 0;
  off_t size = 0;
  bool operator==(const Node&) const = default;
};
Node node_at(const fs::path& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return {};
  return {true, st.st_mode, st.st_ino, st.st_rdev, S_ISREG(st.st_mode) ? st.st_size : 0};
}

// What is there and is not a regular file, or is a read-only file, is refused
// before anything is written and stays as it was; the message names the path
// given, never a temporary file.
TEST_F(AtomicFile, ReplaceRefusesWhatIsNotAWritableRegularFile) {
  ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0644), 0);
  fs::create_symlink("pipe", dir_ / "to-pipe.pdf");
  fs::create_directories(dir_ / "folder.pdf");
  write(dir_ / "locked.pdf", "old", 0444);
  fs::create_symlink("locked.pdf", dir_ / "to-locked.pdf");
  write(dir_ / "plain.pdf", "old", 0600);
  fs::create_symlink("plain.pdf", dir_ / "to-plain.pdf");
  const std::set<std::string> before = names();

  const char* const kNotRegular = ": not a regular file";
  const char* const kReadOnly = ": the file is read-only";
  const struct {
    fs::path path;
    fs::path changed;    // the node the write reaches
    const char* refusal;  // null: written
  } cases[] = {
      {dir_ / "pipe", dir_ / "pipe", kNotRegular},
      {dir_ / "to-pipe.pdf", dir_ / "pipe", kNotRegular},
      // A device: the write would replace the node; checked unchanged below.
      {"/dev/full", "/dev/full", kNotRegular},
      {dir_ / "folder.pdf", dir_ / "folder.pdf", kNotRegular},
      {dir_ / "locked.pdf", dir_ / "locked.pdf", kReadOnly},
      {dir_ / "to-locked.pdf", dir_ / "locked.pdf", kReadOnly},
      {dir_ / "to-plain.pdf", dir_ / "plain.pdf", nullptr},
  };
  for (const auto& c : cases) {
    const Node was = node_at(c.changed);
    ASSERT_TRUE(was.there) << c.changed;
    auto written = replace_file(c.path, std::string_view("new"));
    const Node now = node_at(c.changed);
    if (c.refusal == nullptr) {
      ASSERT_TRUE(written) << written.error();
      EXPECT_EQ(read_file(c.changed).value_or(""), "new");
      EXPECT_TRUE(fs::is_symlink(c.path));
      continue;
    }
    if (S_ISCHR(was.mode) && now != was) {
      // Put the device back before failing.
      fs::remove(c.changed);
      ::mknod(c.changed.c_str(), was.mode, was.device);
    }
    EXPECT_EQ(now, was) << c.path << " was changed";
    ASSERT_FALSE(written) << c.path;
    EXPECT_EQ(in_english(written.error()), c.path.string() + c.refusal);
  }
  EXPECT_EQ(read_file(dir_ / "locked.pdf").value_or(""), "old");
  EXPECT_EQ(mode_of(dir_ / "locked.pdf"), 0444u);
  EXPECT_EQ(names(), before);
  for (const auto& entry : fs::directory_iterator("/dev")) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".tmp-")) << entry.path();
  }
}

// A name as long as the folder takes (a Japanese title of 82 characters,
// 250 bytes with ".pdf") is written, replaced and created like any other:
// the temporary file beside it has a short name of its own.
TEST_F(AtomicFile, EveryNameTheFolderTakesCanBeWritten) {
  std::string title;
  for (int i = 0; i < 82; ++i) title += "資";
  const fs::path longest = dir_ / (title + ".pdf");
  const fs::path created = dir_ / (title.substr(0, title.size() - 3) + "新.pdf");
  ASSERT_EQ(longest.filename().string().size(), 250u);
  ASSERT_TRUE(replace_file(longest, std::string_view("first")));
  ASSERT_TRUE(replace_file(longest, std::string_view("second")));
  EXPECT_EQ(read_file(longest).value_or(""), "second");
  ASSERT_TRUE(create_new_file(created, bytes_of("new")));
  EXPECT_EQ(read_file(created).value_or(""), "new");
  EXPECT_EQ(names(), (std::set<std::string>{longest.filename().string(), created.filename().string()}));
}

TEST_F(AtomicFile, FailedWritesNameTheFileNotTheTemporaryOne) {
  auto no_folder = replace_file(dir_ / "missing" / "a.pdf", std::string_view("x"));
  ASSERT_FALSE(no_folder);
  EXPECT_EQ(no_folder.error().detail, "cannot create " + (dir_ / "missing" / "a.pdf").string() + ": " + std::strerror(ENOENT));
  EXPECT_EQ(in_english(no_folder.error()), (dir_ / "missing" / "a.pdf").string() + " could not be created (no such file or folder).");
  // A folder that cannot be written in, for a user the system holds to its modes.
  if (::geteuid() != 0) {
    fs::create_directories(dir_ / "shut");
    fs::permissions(dir_ / "shut", fs::perms::owner_read | fs::perms::owner_exec);
    auto shut = replace_file(dir_ / "shut" / "a.pdf", std::string_view("x"));
    fs::permissions(dir_ / "shut", fs::perms::owner_all);
    ASSERT_FALSE(shut);
    EXPECT_EQ(shut.error().detail, "cannot create " + (dir_ / "shut" / "a.pdf").string() + ": " + std::strerror(EACCES));
  }
}

TEST_F(AtomicFile, CreateNewFileNeverReplaces) {
  const fs::path file = dir_ / "merged.pdf";
  ASSERT_TRUE(create_new_file(file, bytes_of("first")));
  EXPECT_EQ(read_file(file).value_or(""), "first");
  EXPECT_EQ(mode_of(file), 0644u);

  fs::create_symlink("nowhere.pdf", dir_ / "dangling.pdf");
  fs::create_directories(dir_ / "folder.pdf");
  for (const char* taken : {"merged.pdf", "dangling.pdf", "folder.pdf"}) {
    auto again = create_new_file(dir_ / taken, bytes_of("second"));
    ASSERT_FALSE(again) << taken;
    EXPECT_TRUE(again.error().exists) << taken;
    EXPECT_NE(word(again.error().message).find(taken), std::string::npos) << again.error().message;
  }
  EXPECT_EQ(read_file(file).value_or(""), "first");
  EXPECT_FALSE(fs::exists(dir_ / "nowhere.pdf"));

  auto no_folder = create_new_file(dir_ / "missing" / "a.pdf", bytes_of("x"));
  ASSERT_FALSE(no_folder);
  EXPECT_FALSE(no_folder.error().exists);
  EXPECT_FALSE(no_folder.error().writing);
  EXPECT_EQ(names(), (std::set<std::string>{"merged.pdf", "dangling.pdf", "folder.pdf"}));
}

TEST_F(AtomicFile, CreateNewFileThatCannotBeWrittenOutLeavesNothing) {
  // A file size limit makes the write fail as a full disk would, in a child.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit cap{4, 4};
    ::setrlimit(RLIMIT_FSIZE, &cap);
    auto made = create_new_file(dir_ / "big.pdf", bytes_of("more than four bytes"));
    ::_exit(!made && made.error().writing && !made.error().exists &&
                    made.error().message.detail == "cannot write " + (dir_ / "big.pdf").string() + ": " + std::strerror(EFBIG)
                ? 0
                : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(names().empty());
}

TEST_F(AtomicFile, LinkFallbackRefusesATakenName) {
  // The step used where the file system refuses the no-replace rename.
  write(dir_ / "temp-1", "new", 0644);
  write(dir_ / "taken.pdf", "old", 0644);
  auto refused = detail::link_new_file(dir_ / "temp-1", dir_ / "taken.pdf");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().exists);
  EXPECT_EQ(read_file(dir_ / "taken.pdf").value_or(""), "old");

  write(dir_ / "temp-2", "new", 0644);
  ASSERT_TRUE(detail::link_new_file(dir_ / "temp-2", dir_ / "free.pdf"));
  EXPECT_EQ(read_file(dir_ / "free.pdf").value_or(""), "new");
  EXPECT_EQ(names(), (std::set<std::string>{"taken.pdf", "free.pdf"}));
}

}  // namespace
}  // namespace velno
