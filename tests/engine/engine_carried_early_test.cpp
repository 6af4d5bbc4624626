// The early check of the carried copy at start-up, in a process of its own:
// it fills the process-wide path cache that later loads read.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/carried_pdfium.hpp"
#include "pdf_fixture.hpp"

namespace velno {
namespace {

namespace fs = std::filesystem;

TEST(CarriedCopyEarlyCheck, TakesOnlyAnIntactCopyAndWritesNothing) {
  if (!VELNO_TEST_CARRIES_PDFIUM) GTEST_SKIP() << "this build carries no PDFium library";
  const fs::path temp = fixture::make_temp_dir("engine-early");
  const std::vector<std::uint8_t> pinned = fixture::read_file(VELNO_PDFIUM_TEST_FILE);

  // Nothing there, or a damaged copy: nothing is taken and nothing written.
  ::setenv("PDFIUM_AUTO_CACHE_DIR", (temp / "empty").c_str(), 1);
  EXPECT_FALSE(check_carried_pdfium());
  EXPECT_FALSE(fs::exists(temp / "empty"));
  const fs::path damaged = temp / "damaged" / "pdfium-7690" / "libpdfium.so";
  fs::create_directories(damaged.parent_path());
  auto changed = pinned;
  changed[changed.size() - 1] ^= 0x01;
  fixture::write_file(damaged, changed);
  ::setenv("PDFIUM_AUTO_CACHE_DIR", (temp / "damaged").c_str(), 1);
  EXPECT_FALSE(check_carried_pdfium());
  EXPECT_EQ(fixture::read_file(damaged), changed);

  // An intact copy is taken: later loads use it without looking again, as
  // the path cache does after a first load.
  const fs::path folder = temp / "intact" / "pdfium-7690";
  ASSERT_TRUE(ensure_carried_pdfium_in(folder));
  ::setenv("PDFIUM_AUTO_CACHE_DIR", (temp / "intact").c_str(), 1);
  EXPECT_TRUE(check_carried_pdfium());
  ::setenv("PDFIUM_AUTO_CACHE_DIR", (temp / "elsewhere").c_str(), 1);
  auto path = ensure_carried_pdfium();
  ASSERT_TRUE(path) << format_pdfium_load_error(path.error());
  EXPECT_EQ(*path, (folder / "libpdfium.so").string());
  EXPECT_FALSE(fs::exists(temp / "elsewhere"));

  ::unsetenv("PDFIUM_AUTO_CACHE_DIR");
  fs::remove_all(temp);
}

}  // namespace
}  // namespace velno
