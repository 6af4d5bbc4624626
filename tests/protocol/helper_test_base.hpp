#pragma once
// What the page helper tests share: the pinned PDFium for the helpers, the
// texts in Japanese, a folder of the test's own and an ordinary page in it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "../engine/pdf_fixture.hpp"
#include "i18n/i18n.hpp"

namespace velno::testing {

class HelperTestBase : public ::testing::Test {
 protected:
  explicit HelperTestBase(const char* folder) : folder_(folder) {}

  static void SetUpTestSuite() {
    setenv("VELNO_PDFIUM_DLL", VELNO_SOURCE_DIR "/third_party/pdfium/libpdfium.so", 1);
  }
  void SetUp() override {
    language_ = current_language();
    ASSERT_TRUE(set_language("ja"));
    dir_ = fixture::make_temp_dir(folder_);
    ordinary_ = dir_ / "ordinary.pdf";
    fixture::write_file(ordinary_, fixture::make_pdf({{612, 792, 0, "0 0 1 rg 100 100 300 300 re f"}}));
  }
  void TearDown() override {
    set_language(language_);
    std::filesystem::remove_all(dir_);
  }

  std::string language_;
  std::filesystem::path dir_;
  std::filesystem::path ordinary_;

 private:
  const char* folder_;
};

}  // namespace velno::testing
