// The carried PDFium copy: its cache folder, writing and checking it, and
// the path cache.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "engine/carried_pdfium.hpp"
#include "pdf_fixture.hpp"

namespace velno {
namespace {

namespace fs = std::filesystem;

// Records each named variable's value at construction, with std::nullopt for one that is unset,
// and puts every one back on destruction. A set value is restored with setenv and an unset one is
// removed again. Only names given to the constructor are restored, so a test must list every
// variable it changes through set.
class EnvironmentGuard {
 public:
  explicit EnvironmentGuard(std::vector<std::string> names) : names_(std::move(names)) {
    for (const auto& name : names_) {
      const char* value = std::getenv(name.c_str());
      // An empty optional stands for "unset". That keeps an unset variable apart from one set to
      // an empty string, so the destructor unsets it instead of setting it to "".
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  ~EnvironmentGuard() {
    // saved_[i] belongs to names_[i]: the constructor pushed one entry for each name in the same
    // order.
    for (std::size_t i = 0; i < names_.size(); ++i) {
      if (saved_[i]) {
        ::setenv(names_[i].c_str(), saved_[i]->c_str(), 1);
      } else {
        ::unsetenv(names_[i].c_str());
      }
    }
  }
  // Records nothing. An empty optional removes the variable, and any value (even "") sets it.
  static void set(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }

 private:
  std::vector<std::string> names_;
  std::vector<std::optional<std::string>> saved_;
};

// Each test gets a fresh temporary folder and the bytes of the library file the build pins, which
// every written copy is compared with. Tests are skipped when the build carries no library.
class CarriedCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!VELNO_TEST_CARRIES_PDFIUM) GTEST_SKIP() << "this build carries no PDFium library";
  }
  // GoogleTest runs TearDown even after a skip in SetUp, so the folder made by the member
  // initialiser below is removed either way.
  void TearDown() override { fs::remove_all(temp); }
  fs::path temp = fixture::make_temp_dir("engine-carried");
  std::vector<std::uint8_t> pinned = fixture::read_file(VELNO_PDFIUM_TEST_FILE);
};

// Resolution order for the cache folder. PDFIUM_AUTO_CACHE_DIR is taken as given, even relative,
// and an empty value leaves just the last component. Next comes XDG_CACHE_HOME when absolute and
// non-empty, then HOME's .cache, then the data folder when absolute. TMPDIR never appears in any
// result.
TEST(PdfiumCacheDir, FollowsTheEnvironmentAndNeverTheTemporaryFolder) {
  EnvironmentGuard guard({"PDFIUM_AUTO_CACHE_DIR", "XDG_CACHE_HOME", "HOME", "TMPDIR"});
  // A shared temporary folder is set so that a fallback to it would show in every case's result.
  EnvironmentGuard::set("TMPDIR", "/tmp-of-everyone");
  struct Case {
    std::optional<std::string> auto_dir, xdg, home;
    std::optional<fs::path> data;      // the user's data folder
    std::optional<fs::path> expected;  // none: a cache folder error
  };
  // Trace of the tenth case: the cache variable is unset, XDG_CACHE_HOME is relative and HOME is
  // empty, so all three are passed over and the path lands under "/data". The "\xFF" case, a lone
  // byte that is not valid UTF-8, is ignored like an unset variable.
  const std::vector<Case> cases = {
      {"/srv/cache", "/xdg", "/home/u", "/data", "/srv/cache/pdfium-7690"},
      {"relative", std::nullopt, std::nullopt, std::nullopt, "relative/pdfium-7690"},
      {"", "/xdg", "/home/u", "/data", "pdfium-7690"},
      {std::nullopt, "/xdg", "/home/u", "/data", "/xdg/tavrin/pdfium-7690"},
      {std::nullopt, "not/absolute", "/home/u", "/data", "/home/u/.cache/tavrin/pdfium-7690"},
      {std::nullopt, "", "/home/u", "/data", "/home/u/.cache/tavrin/pdfium-7690"},
      {std::nullopt, std::nullopt, "/home/u", std::nullopt, "/home/u/.cache/tavrin/pdfium-7690"},
      {std::string("\xFF"), std::nullopt, "/home/u", "/data", "/home/u/.cache/tavrin/pdfium-7690"},
      // After the two variables, the data folder; then nothing.
      {std::nullopt, std::nullopt, std::nullopt, "/home/u/.local/share",
       "/home/u/.local/share/tavrin/pdfium-7690"},
      {std::nullopt, "not/absolute", "", "/data", "/data/tavrin/pdfium-7690"},
      {std::nullopt, std::nullopt, std::nullopt, "relative/data", std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected.value_or("(error)"));
    EnvironmentGuard::set("PDFIUM_AUTO_CACHE_DIR", c.auto_dir);
    EnvironmentGuard::set("XDG_CACHE_HOME", c.xdg);
    EnvironmentGuard::set("HOME", c.home);
    // The lambda stands in for the desktop's data folder, so the machine's real one never leaks
    // into a case.
    const auto folder = pdfium_cache_dir([&] { return c.data; });
    if (c.expected) {
      ASSERT_TRUE(folder) << format_pdfium_load_error(folder.error());
      EXPECT_EQ(*folder, *c.expected);
    } else {
      // With all three sources unknown or relative the result is an error of kind cache_directory,
      // and its message names the sources tried.
      ASSERT_FALSE(folder);
      EXPECT_EQ(folder.error().kind, PdfiumLoadError::Kind::cache_directory);
      EXPECT_EQ(format_pdfium_load_error(folder.error()),
                "Cache directory error: no private folder of this user for the carried copy "
                "(XDG_CACHE_HOME, HOME and the data folder are unknown)");
    }
  }
}

// The data folder is the desktop's ($XDG_DATA_HOME here), and the copy is
// written there.
TEST_F(CarriedCopyTest, WithoutCacheFolderOrHomeTheDataFolderHoldsTheCopy) {
  EnvironmentGuard guard({"PDFIUM_AUTO_CACHE_DIR", "XDG_CACHE_HOME", "HOME", "XDG_DATA_HOME"});
  EnvironmentGuard::set("PDFIUM_AUTO_CACHE_DIR", std::nullopt);
  EnvironmentGuard::set("XDG_CACHE_HOME", std::nullopt);
  EnvironmentGuard::set("HOME", std::nullopt);
  EnvironmentGuard::set("XDG_DATA_HOME", (temp / "data").string());
  // Without an argument the data folder comes from the desktop lookup, which follows XDG_DATA_HOME
  // set above.
  const auto folder = pdfium_cache_dir();
  ASSERT_TRUE(folder) << format_pdfium_load_error(folder.error());
  EXPECT_EQ(*folder, temp / "data" / "tavrin" / "pdfium-7690");
  auto path = ensure_carried_pdfium_in(*folder);
  ASSERT_TRUE(path) << format_pdfium_load_error(path.error());
  EXPECT_EQ(fixture::read_file(*path), pinned);
}

TEST_F(CarriedCopyTest, IsWrittenIntoAPrivateFolder) {
  // The parents a and b do not exist yet: ensure_carried_pdfium_in creates the whole chain.
  const fs::path folder = temp / "a" / "b" / "pdfium-7690";
  auto path = ensure_carried_pdfium_in(folder);
  ASSERT_TRUE(path) << format_pdfium_load_error(path.error());
  EXPECT_EQ(*path, (folder / "libpdfium.so").string());
  EXPECT_EQ(fixture::read_file(*path), pinned);
  struct stat info {};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  // Only the owner may read, write or enter the folder. The count below also shows that no
  // temporary file is left beside the copy.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // Nothing but the copy is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

// Each planted file must end as a regular file holding the pinned bytes. The decoy already holds
// those bytes, so for the link it is the is_symlink check that tells a replaced link from one that
// was written through.
TEST_F(CarriedCopyTest, ADamagedOrForeignCopyIsReplaced) {
  const fs::path folder = temp / "pdfium-7690";
  const fs::path file = folder / "libpdfium.so";
  const fs::path decoy = temp / "decoy.so";
  struct Case {
    std::string name;
    std::function<void()> plant;
  };
  const std::vector<Case> cases = {
      {"truncated", [&] { fixture::write_file(file, {pinned.begin(), pinned.begin() + 4096}); }},
      {"same size, other bytes",
       [&] {
         auto changed = pinned;
         // Flipping every bit of the middle byte keeps the size, so only a check of the contents
         // can catch it.
         changed[changed.size() / 2] ^= 0xFF;
         fixture::write_file(file, changed);
       }},
      {"empty", [&] { fixture::write_file(file, {}); }},
      {"a link to another file",
       [&] {
         fixture::write_file(decoy, pinned);
         fs::create_symlink(decoy, file);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The folder is emptied for each case, so no case sees another's planted file.
    fs::remove_all(folder);
    fs::create_directories(folder);
    c.plant();
    auto path = ensure_carried_pdfium_in(folder);
    ASSERT_TRUE(path) << format_pdfium_load_error(path.error());
    EXPECT_FALSE(fs::is_symlink(file));
    EXPECT_EQ(fixture::read_file(file), pinned);
  }
  EXPECT_EQ(fixture::read_file(decoy), pinned);  // the link's target is left alone
}

// Calling twice on an intact copy must keep the same file. A rewrite by a new file renamed over it
// would show as a different inode.
TEST_F(CarriedCopyTest, AnIntactCopyIsKept) {
  const fs::path folder = temp / "pdfium-7690";
  ASSERT_TRUE(ensure_carried_pdfium_in(folder));
  const fs::path file = folder / "libpdfium.so";
  struct stat before {};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  ASSERT_TRUE(ensure_carried_pdfium_in(folder));
  struct stat after {};
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);
}

// Three unusable targets: a folder below a regular file, a regular file itself, and a folder
// inside a parent that everyone may write and that lacks the sticky bit (fs::perms::all is 0777).
// None may receive a copy.
TEST_F(CarriedCopyTest, AFolderThatCannotBeUsedIsACacheFolderError) {
  fixture::write_file(temp / "plain-file", {'x'});
  fs::create_directories(temp / "shared");
  fs::permissions(temp / "shared", fs::perms::all);  // writable by everyone, not sticky
  fs::create_directories(temp / "shared" / "pdfium-7690");
  for (const fs::path& folder : {temp / "plain-file" / "pdfium-7690", temp / "plain-file",
                                 temp / "shared" / "pdfium-7690"}) {
    SCOPED_TRACE(folder);
    auto path = ensure_carried_pdfium_in(folder);
    ASSERT_FALSE(path);
    EXPECT_EQ(path.error().kind, PdfiumLoadError::Kind::cache_directory);
    EXPECT_TRUE(format_pdfium_load_error(path.error()).starts_with("Cache directory error: "));
  }
  EXPECT_FALSE(fs::exists(temp / "shared" / "pdfium-7690" / "libpdfium.so"));
}

// Only root can give the folder to another owner, here uid 65534. The code must then refuse it and
// write nothing into it.
TEST_F(CarriedCopyTest, AFolderOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs to create a folder owned by someone else";
  const fs::path folder = temp / "pdfium-7690";
  fs::create_directories(folder);
  ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
  auto path = ensure_carried_pdfium_in(folder);
  ASSERT_FALSE(path);
  EXPECT_EQ(path.error().kind, PdfiumLoadError::Kind::cache_directory);
  EXPECT_FALSE(fs::exists(folder / "libpdfium.so"));
}

// The first ensure_carried_pdfium resolves and writes the copy under temp/first, and
// load_carried_pdfium binds that same path. The instance is destroyed at the end of its block,
// before the file is removed.
TEST_F(CarriedCopyTest, IsLoadedAndThePathCacheAnswersLaterCalls) {
  EnvironmentGuard guard({"PDFIUM_AUTO_CACHE_DIR"});
  EnvironmentGuard::set("PDFIUM_AUTO_CACHE_DIR", (temp / "first").string());
  auto path = ensure_carried_pdfium();
  ASSERT_TRUE(path) << format_pdfium_load_error(path.error());
  {
    auto instance = load_carried_pdfium();
    ASSERT_TRUE(instance) << format_pdfium_load_error(instance.error());
    EXPECT_EQ(instance->library_path(), *path);
    EXPECT_TRUE(instance->open_document_from_bytes(fixture::make_pdf({{}}), std::nullopt));
  }
  // Later calls neither look at the file nor follow the variable.
  fs::remove(*path);
  // After the first answer the result is cached. The removed file is not rewritten and the new
  // folder is never created.
  EnvironmentGuard::set("PDFIUM_AUTO_CACHE_DIR", (temp / "second").string());
  auto again = ensure_carried_pdfium();
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *path);
  EXPECT_FALSE(fs::exists(*path));
  EXPECT_FALSE(fs::exists(temp / "second"));
}

}  // namespace
}  // namespace velno
