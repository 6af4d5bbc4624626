#pragma once
// Writing a document protected exactly as another one is. Only the page helper's
// modules include this header.
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

namespace velno {

// Makes `writer` protect what it writes as `original` is protected: its
// encryption dictionary and key (passwords, revision, permissions, metadata
// setting) and its algorithm. qpdf's own copy turns the RC4 of a revision-4
// document into AES-128; here RC4 stays RC4.
void copy_encryption_as_it_was(QPDFWriter& writer, QPDF& original);

}  // namespace velno
