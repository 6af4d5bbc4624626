// velno-request: answers one page-server request for a document on disk and
// prints what the browser control would receive.
//
//   velno-request --pdf FILE [--password TEXT] [--header 'Name: value']...
//                 [--body-out FILE] 'PATH?QUERY'
//
// The status line and the headers go to standard output, one per line, then
// an empty line; the body follows on standard output, or goes to --body-out.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "app/protocol/page_server.hpp"
#include "velno_request/pdfium_routes.hpp"

namespace {

constexpr std::string_view kUsage =
    "usage: velno-request --pdf FILE [--password TEXT] [--header 'Name: value']... "
    "[--body-out FILE] 'PATH?QUERY'\n";

// Gives the reason phrase for the status codes this tool knows. Any other status gets an empty
// phrase, so its status line ends in a space.
std::string_view reason_phrase(std::uint16_t status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    default: return "";
  }
}

// Reports a command-line mistake and the usage text on standard error. Exit status 2 keeps these
// apart from a failed --body-out write, which returns 1.
int usage_error(std::string_view message) {
  std::cerr << "velno-request: " << message << '\n' << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::string> pdf;
  std::optional<std::string> password;
  std::optional<std::string> body_out;
  std::optional<std::string> target;
  velno::HeaderList headers;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Takes the next argument as this flag's value and advances i, so the loop skips it. A flag
    // given last in argv yields nullopt.
    const auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    if (arg == "--pdf" || arg == "--password" || arg == "--body-out" || arg == "--header") {
      const std::optional<std::string> given = value();
      if (!given) return usage_error(std::string(arg) + " needs a value");
      if (arg == "--pdf") pdf = given;
      if (arg == "--password") password = given;
      if (arg == "--body-out") body_out = given;
      if (arg == "--header") {
        // Splits at the first colon, so the value may itself contain colons, and drops one leading
        // space. For example, 'Range: bytes=0-9' gives the name 'Range' and the value 'bytes=0-9'.
        const std::size_t colon = given->find(':');
        if (colon == std::string::npos) return usage_error("a header is 'Name: value'");
        std::string header_value = given->substr(colon + 1);
        if (header_value.starts_with(' ')) header_value.erase(0, 1);
        headers.emplace_back(given->substr(0, colon), std::move(header_value));
      }
    } else if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (arg.starts_with("--") || target) {
      return usage_error("unexpected argument " + std::string(arg));
    } else {
      target = std::string(arg);
    }
  }
  if (!pdf) return usage_error("--pdf is required");
  if (!target) return usage_error("a request path is required");

  // The state gets only the path and the optional password. No file-changed notice is passed, so
  // the default empty one applies.
  velno::DocumentState state;
  state.path = *pdf;
  state.password = password;
  const velno::Response response =
      velno::handle_protocol_request(state, velno::request_from_uri("GET", *target, std::move(headers)));

  std::cout << "HTTP/1.1 " << response.status << ' ' << reason_phrase(response.status) << '\n';
  for (const auto& [name, value] : response.headers) std::cout << name << ": " << value << '\n';
  std::cout << '\n';
  // The body is written unchanged, as binary, after the blank line that ends the headers. If
  // --body-out cannot be written, the headers have already been printed.
  const auto body = response.body_bytes();
  if (body_out) {
    std::ofstream out(*body_out, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
    if (!out) {
      std::cerr << "velno-request: cannot write " << *body_out << '\n';
      return 1;
    }
  } else {
    std::cout.write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
  }
  std::cout.flush();
  return 0;
}
