// A new document is read back before it is used: reopened with its
// protection and every page's content decoded. Damage the sources came with
// is not held against it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/read_back.hpp"
#include "i18n/wording.hpp"
#include "pdf_fixture.hpp"

namespace velno {
namespace {

using Bytes = std::vector<std::uint8_t>;
using fixture::Encryption;

// Refusals that are not tied to one page begin with this prefix; a case whose refusal is "?" is
// checked against the prefix alone, since only that part is fixed here.
const std::string kRefused = "新しく作ったPDFを読み直せないため中止しました: ";

// Two pages; page 2's content claims to be deflated but is not.
Bytes second_page_undecodable() {
  // Objects are numbered from 1 in list order, as the references show, so object 6 is page 2's
  // content: it is marked /FlateDecode but holds plain text, so decoding fails on page 2 while
  // page 1 decodes.
  return fixture::pdf_from_objects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 5 0 R >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 6 0 R >>",
      "<< /Length 20 >>\nstream\n0 0 1 rg 0 0 50 50 re\nendstream",
      "<< /Length 12 /Filter /FlateDecode >>\nstream\nnot deflated\nendstream",
  });
}

TEST(ReadBack, ANewDocumentMustOpenAndDecodeAsItsSourcesDid) {
  const Bytes plain = fixture::make_pdf({{200, 200, 0, "0 0 1 rg 0 0 50 50 re f"}, {200, 200, 0, "BT ET"}});
  const Bytes damaged = second_page_undecodable();
  const Bytes locked = fixture::encrypt_pdf(plain, "user", "owner", Encryption::aes128);
  const std::string junk = "%PDF-1.7 and nothing else";
  const Bytes not_a_pdf(junk.begin(), junk.end());
  // Neither source needs a password; a result is judged against the damage these sources already
  // carry.
  const ReadBackSource from_plain{plain, std::nullopt};
  const ReadBackSource from_damaged{damaged, std::nullopt};

  struct Case {
    const char* name;
    const Bytes& result;
    std::optional<std::string> password;
    std::vector<ReadBackSource> sources;
    std::string refusal;  // "" when it reads back
  };
  // The damaged result is refused when its only source is undamaged, yet accepted once a source
  // with the same undecodable page is listed, so damage inherited from a source is not counted
  // against the result.
  const Case cases[] = {
      {"an ordinary document", plain, std::nullopt, {from_plain}, ""},
      {"protected, with its password", locked, "user", {from_plain}, ""},
      {"protected, with the owner password", locked, "owner", {from_plain}, ""},
      {"protected, with a wrong password", locked, "wrong", {from_plain}, "?"},
      {"a page that does not decode", damaged, std::nullopt, {from_plain}, "新しく作ったPDFの2ページ目を読み直せないため中止しました。"},
      {"the same damage as its source", damaged, std::nullopt, {from_plain, from_damaged}, ""},
      {"not a PDF", not_a_pdf, std::nullopt, {from_plain}, "?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = check_reads_back(c.result, c.password, c.sources);
    if (c.refusal.empty()) {
      EXPECT_TRUE(read) << read.error();
      continue;
    }
    ASSERT_FALSE(read);
    // "?" is a marker for a refusal whose full wording is not pinned, so only the common prefix is
    // compared.
    if (c.refusal == "?") {
      EXPECT_TRUE(japanese_text(read.error()).starts_with(kRefused)) << read.error();
    } else {
      EXPECT_EQ(japanese_text(read.error()), c.refusal);
    }
  }
}

}  // namespace
}  // namespace velno
