#include "document/page_contents.hpp"

namespace velno {

void drop_empty_contents(QPDFObjectHandle page) {
  QPDFObjectHandle contents = page.getKey("/Contents");
  auto empty = [](QPDFObjectHandle stream) {
    return stream.isStream() && stream.getRawStreamData()->getSize() == 0;
  };
  if (empty(contents)) {
    page.removeKey("/Contents");
  } else if (contents.isArray()) {
    QPDFObjectHandle kept = QPDFObjectHandle::newArray();
    for (const QPDFObjectHandle& item : contents.aitems()) {
      if (!empty(item)) kept.appendItem(item);
    }
    if (kept.getArrayNItems() != contents.getArrayNItems()) page.replaceKey("/Contents", kept);
  }
}

}  // namespace velno
