/*
 * Renders page geometry as a compact JSON object for the page, in fixed key order.
 */
#include "print/printer_facts.hpp"

namespace velno::print {

std::string serialize_paper_caps(const PaperCaps& c) {
  auto member = [](const char* key, std::int32_t value) {
    return std::string("\"") + key + "\":" + std::to_string(value);
  };
  // Every value is an integer written by std::to_string, so nothing needs quoting or escaping; a
  // paperW of 4960 gives "paperW":4960.
  return "{" + member("paperW", c.paperW) + "," + member("paperH", c.paperH) + "," +
         member("printableW", c.printableW) + "," + member("printableH", c.printableH) + "," +
         member("offsetX", c.offsetX) + "," + member("offsetY", c.offsetY) + "," + member("dpiX", c.dpiX) +
         "," + member("dpiY", c.dpiY) + "}";
}

}  // namespace velno::print
