#pragma once
// Numbers as the page server writes them into headers.
#include <string>

namespace velno {

// The shortest plain decimal that reads back to the same float: never an
// exponent, no fraction when whole ("612", "595.2756"); "NaN", "inf", "-inf".
std::string float_header_text(float value);

}  // namespace velno
