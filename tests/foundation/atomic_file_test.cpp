#include "app/atomic_file.hpp"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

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

class AtomicFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("velno-af-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    old_umask_ = ::umask(022);
  }
  void TearDown() override {
    ::umask(old_umask_);
    fs::remove_all(dir_);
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

  fs::path dir_;
  mode_t old_umask_ = 0;
};

TEST_F(AtomicFile, ReplaceKeepsTheReplacedFilesMode) {
  const struct {
    mode_t before;
  } cases[] = {{0600}, {0640}, {0755}, {0444}};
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
  EXPECT_NE(looped.error().find("loop-a"), std::string::npos) << looped.error();
  EXPECT_EQ(names(), (std::set<std::string>{"real", "link.pdf", "chain.pdf", "dangling.pdf", "loop-a", "loop-b"}));
}

TEST_F(AtomicFile, FailedReplaceLeavesThePreviousFile) {
  fs::create_directories(dir_ / "folder.pdf");
  auto over_folder = replace_file(dir_ / "folder.pdf", std::string_view("x"));
  ASSERT_FALSE(over_folder);
  EXPECT_NE(over_folder.error().find("folder.pdf"), std::string::npos) << over_folder.error();
  EXPECT_TRUE(fs::is_directory(dir_ / "folder.pdf"));

  auto no_folder = replace_file(dir_ / "missing" / "a.pdf", std::string_view("x"));
  ASSERT_FALSE(no_folder);
  EXPECT_NE(no_folder.error().find("missing"), std::string::npos) << no_folder.error();
  EXPECT_EQ(names(), std::set<std::string>{"folder.pdf"});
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
    EXPECT_NE(again.error().message.find(taken), std::string::npos) << again.error().message;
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
                    made.error().message.find("cannot write") != std::string::npos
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
