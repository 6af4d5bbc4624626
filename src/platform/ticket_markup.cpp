/*
 * Parses a print ticket with GLib's markup parser and tracks element depth in a Reader. The root
 * must be psf:PrintTicket. Each named psf:Feature directly below the root opens a feature, and
 * each named psf:Option directly inside one records a feature and option pair. Any error from the
 * parser or a handler ends the parse with its message.
 */
#include "platform/ticket_markup.hpp"

#include <glib.h>

#include <cstring>

namespace velno::platform {
namespace {

struct Reader {
  std::vector<TicketFeature> features;
  // The root is at depth 1 and its children at 2. Depth rises on every start and falls on every
  // end.
  int depth = 0;
  bool root_seen = false;
  std::string open_feature;  // inside a psf:Feature at depth 2
};

// GLib ends the names array with null, and values runs in step with it. Returns the value of the
// first matching name.
const char* attribute(const gchar** names, const gchar** values, const char* wanted) {
  for (int i = 0; names[i] != nullptr; ++i) {
    if (std::strcmp(names[i], wanted) == 0) return values[i];
  }
  return nullptr;
}

void on_start(GMarkupParseContext*, const gchar* element, const gchar** names, const gchar** values,
              gpointer data, GError** error) {
  auto* r = static_cast<Reader*>(data);
  // Raised before any check, so depth counts this element even when an error returns early.
  ++r->depth;
  // Compares each attribute name with every earlier one. A repeat, such as two name attributes on
  // one option, sets the error, which stops the parse.
  for (int i = 0; names[i] != nullptr; ++i) {
    for (int j = 0; j < i; ++j) {
      if (std::strcmp(names[i], names[j]) == 0) {
        g_set_error(error, G_MARKUP_ERROR, G_MARKUP_ERROR_INVALID_CONTENT, "attribute %s given twice on %s",
                    names[i], element);
        return;
      }
    }
  }
  if (r->depth == 1) {
    // There is no return after this error: root_seen is still set, but the error already makes the
    // whole parse fail.
    if (std::strcmp(element, "psf:PrintTicket") != 0) {
      g_set_error(error, G_MARKUP_ERROR, G_MARKUP_ERROR_INVALID_CONTENT, "the root element is %s, not psf:PrintTicket",
                  element);
    }
    r->root_seen = true;
    return;
  }
  const char* name = attribute(names, values, "name");
  // A Feature without a name leaves open_feature empty, because it is cleared at every depth-2
  // end, so that Feature's Options are skipped.
  if (r->depth == 2 && std::strcmp(element, "psf:Feature") == 0 && name != nullptr) {
    r->open_feature = name;
  } else if (r->depth == 3 && std::strcmp(element, "psf:Option") == 0 && name != nullptr &&
             !r->open_feature.empty()) {
    r->features.push_back({r->open_feature, name});
  }
}

void on_end(GMarkupParseContext*, const gchar*, gpointer data, GError**) {
  auto* r = static_cast<Reader*>(data);
  // Clearing at every depth-2 end keeps a later option from being credited to an earlier feature.
  if (r->depth == 2) r->open_feature.clear();
  --r->depth;
}

}  // namespace

std::expected<std::vector<TicketFeature>, std::string> read_ticket_features(std::string_view xml) {
  Reader reader;
  GMarkupParser parser{};
  parser.start_element = on_start;
  parser.end_element = on_end;
  GMarkupParseContext* context = g_markup_parse_context_new(&parser, G_MARKUP_PREFIX_ERROR_POSITION, &reader, nullptr);
  GError* error = nullptr;
  // end_parse catches input that stops inside an element, which parse alone accepts.
  const bool ok = g_markup_parse_context_parse(context, xml.data(), static_cast<gssize>(xml.size()), &error) &&
                  g_markup_parse_context_end_parse(context, &error);
  g_markup_parse_context_free(context);
  if (!ok) {
    std::string message = error != nullptr ? error->message : "unreadable print ticket";
    g_clear_error(&error);
    return std::unexpected(std::move(message));
  }
  // Input with no elements at all parses without error, so the missing root is caught here.
  if (!reader.root_seen) return std::unexpected("the print ticket is empty");
  return std::move(reader.features);
}

}  // namespace velno::platform
