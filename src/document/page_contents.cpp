/*
 * Prunes empty content streams from page dictionaries, remembering for each stream object whether
 * it is empty, so a stream that pages share is looked at once.
 */
#include "document/page_contents.hpp"

#include <map>

namespace velno {

void drop_empty_contents(const std::vector<QPDFObjectHandle>& pages) {
  std::map<QPDFObjGen, bool> known;
  auto empty = [&](QPDFObjectHandle stream) {
    if (!stream.isStream()) return false;
    const QPDFObjGen id = stream.getObjGen();
    if (auto found = known.find(id); found != known.end()) return found->second;
    // The raw size is the stored, still-filtered length, so a stream that is encoded to some bytes
    // counts as not empty.
    const bool is_empty = stream.getRawStreamData()->getSize() == 0;
    known.emplace(id, is_empty);
    return is_empty;
  };
  for (QPDFObjectHandle page : pages) {
    if (page.isStream()) page = page.getDict();
    QPDFObjectHandle contents = page.getKey("/Contents");
    if (empty(contents)) {
      page.removeKey("/Contents");
    } else if (contents.isArray()) {
      QPDFObjectHandle kept = QPDFObjectHandle::newArray();
      for (const QPDFObjectHandle& item : contents.aitems()) {
        if (!empty(item)) kept.appendItem(item);
      }
      // The array is replaced only when something was dropped.
      if (kept.getArrayNItems() != contents.getArrayNItems()) page.replaceKey("/Contents", kept);
    }
  }
}

}  // namespace velno
