#include "document/encryption_copy.hpp"

#include <map>
#include <string>

namespace velno {
namespace {

// QPDFWriter::copyEncryptionParameters always chooses AES for a document of
// encryption version 4 and offers no call to choose RC4 again. The choice
// lives in two fields of the writer's private members: the flag its
// encryption of strings and streams follows, and the crypt filter written
// into the encryption dictionary. They are reached here through explicit
// template instantiation, which C++ lets name private members; the members
// are those of the pinned qpdf's header (deps/debian-packages.lock), and the
// tests read the written algorithm back with qpdf itself.
// reached(Tag{}) gives the member pointer that the instantiation for Tag names.
template <typename Tag, auto member>
struct Reach {
  friend auto reached(Tag) { return member; }
};
struct WriterMembers {};
auto reached(WriterMembers);
template struct Reach<WriterMembers, &QPDFWriter::m>;
struct UseAes {};
auto reached(UseAes);
template struct Reach<UseAes, &QPDFWriter::Members::encrypt_use_aes>;
struct EncryptionDictionary {};
auto reached(EncryptionDictionary);
template struct Reach<EncryptionDictionary, &QPDFWriter::Members::encryption_dictionary>;

// Whether `original` is protected with RC4 for both its strings and its
// streams under encryption version 4: what qpdf's copy would change.
bool rc4_under_version_4(QPDF& original) {
  int revision = 0, permissions = 0, version = 0;
  QPDF::encryption_method_e streams = QPDF::e_none, strings = QPDF::e_none, files = QPDF::e_none;
  if (!original.isEncrypted(revision, permissions, version, streams, strings, files)) return false;
  return version == 4 && streams == QPDF::e_rc4 && strings == QPDF::e_rc4;
}

}  // namespace

void copy_encryption_as_it_was(QPDFWriter& writer, QPDF& original) {
  writer.copyEncryptionParameters(original);
  if (!rc4_under_version_4(original)) return;
  auto& members = *(writer.*reached(WriterMembers{}));
  members.*reached(UseAes{}) = false;
  std::string& crypt_filters = (members.*reached(EncryptionDictionary{}))["/CF"];
  const std::string aes = "/CFM /AESV2";
  if (const auto at = crypt_filters.find(aes); at != std::string::npos) crypt_filters.replace(at, aes.size(), "/CFM /V2");
}

}  // namespace velno
