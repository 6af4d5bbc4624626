#include "document/page_labels.hpp"

#include <qpdf/QPDFPageLabelDocumentHelper.hh>

#include <new>
#include <optional>
#include <vector>

namespace velno {
namespace {

// A label range as the result writes it: only the entries a page label
// dictionary defines, made anew (the part's own objects stay in its file).
QPDFObjectHandle fresh_label(QPDFObjectHandle label) {
  QPDFObjectHandle fresh = QPDFObjectHandle::newDictionary();
  if (!label.isDictionary()) return fresh;
  if (QPDFObjectHandle style = label.getKey("/S"); style.isName())
    fresh.replaceKey("/S", QPDFObjectHandle::newName(style.getName()));
  if (QPDFObjectHandle prefix = label.getKey("/P"); prefix.isString())
    fresh.replaceKey("/P", QPDFObjectHandle::newString(prefix.getStringValue()));
  if (QPDFObjectHandle start = label.getKey("/St"); start.isInteger() && start.getIntValue() >= 1)
    fresh.replaceKey("/St", QPDFObjectHandle::newInteger(start.getIntValue()));
  return fresh;
}

}  // namespace

void set_joined_page_labels(QPDF& target, std::span<const LabelledPart> parts) {
  QPDFObjectHandle catalog = target.getRoot();
  try {
    std::vector<QPDFObjectHandle> numbers;
    bool labelled = false;
    long long first_page = 0;
    // Runs of one document follow each other (an extraction's, a deletion's):
    // its labels are read once for them all.
    QPDF* read = nullptr;
    std::optional<QPDFPageLabelDocumentHelper> labels;
    for (const LabelledPart& part : parts) {
      if (part.pages == 0) continue;
      if (part.document != read) {
        labels.emplace(*part.document);
        read = part.document;
      }
      if (labels->hasPageLabels()) {
        labelled = true;
        std::vector<QPDFObjectHandle> ranges;
        const auto first = static_cast<long long>(part.first);
        labels->getLabelsForPageRange(first, first + static_cast<long long>(part.pages) - 1,
                                      first_page, ranges);
        for (std::size_t i = 0; i + 1 < ranges.size(); i += 2) {
          numbers.push_back(QPDFObjectHandle::newInteger(ranges[i].getIntValue()));
          numbers.push_back(fresh_label(ranges[i + 1]));
        }
      } else {
        QPDFObjectHandle plain = QPDFObjectHandle::newDictionary();
        plain.replaceKey("/S", QPDFObjectHandle::newName("/D"));
        plain.replaceKey("/St", QPDFObjectHandle::newInteger(first_page + 1));
        numbers.push_back(QPDFObjectHandle::newInteger(first_page));
        numbers.push_back(plain);
      }
      first_page += static_cast<long long>(part.pages);
    }
    if (!labelled) return;
    QPDFObjectHandle tree = QPDFObjectHandle::newDictionary();
    tree.replaceKey("/Nums", QPDFObjectHandle::newArray(numbers));
    catalog.replaceKey("/PageLabels", target.makeIndirectObject(tree));
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // Labels that cannot be read would label the pages wrongly: none at all.
    catalog.removeKey("/PageLabels");
  }
}

}  // namespace velno
