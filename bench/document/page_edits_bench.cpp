// Page removal, extraction and insertion on many pages, and merging and
// inserting a long chain of linked pages: velno-doc beside qpdf's own tool
// doing the same, each as a whole process, interleaved (the order turns from
// round to round). The documents are written first: N distinct pages sharing
// one content stream, a 2-page base, and a chain of C pages each linking to
// the next. Prints each pair's medians, their ratio and the load averages.
// Usage: bench_page_edits [--pages N] [--chain C] [--rounds R]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../common/bench_process.hpp"
#include "pdf_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using Command = std::vector<std::string>;

// One operation: velno-doc's command, and qpdf's commands that do the same.
struct Peer {
  Command command;
  std::vector<double> ms;
};
struct Operation {
  std::string what;
  Peer velno;
  std::vector<Peer> qpdf;
};

}  // namespace

int main(int argc, char** argv) {
  const std::size_t pages = velno::bench::size_option(argc, argv, "--pages", 16'000);
  const std::size_t chain = velno::bench::size_option(argc, argv, "--chain", 60'000);
  const std::size_t rounds = std::max<std::size_t>(1, velno::bench::size_option(argc, argv, "--rounds", 3));
  const std::string velno_doc =
      (fs::read_symlink("/proc/self/exe").parent_path() / "velno-doc").string();
  const fs::path work = velno::fixture::make_temp_dir("page-edits");
  const std::string many = (work / "many.pdf").string();
  const std::string base = (work / "base.pdf").string();
  const std::string linked = (work / "chain.pdf").string();
  const std::string out = (work / "out.pdf").string();
  velno::fixture::write_file(many, velno::fixture::pages_sharing_content(pages));
  velno::fixture::write_file(base, velno::fixture::make_blank_pdf(2));
  velno::fixture::write_file(linked, velno::fixture::linked_pages(chain));

  const std::string n = std::to_string(pages);
  const std::string c = std::to_string(chain);
  const Command extract_first = {"qpdf", many, "--pages", ".", "1", "--", out};
  const Command copy_first = {"qpdf", "--empty", "--pages", many, "1", "--", out};
  std::vector<Operation> operations = {
      {"write all " + n + " pages (the reference)", {{"qpdf", many, out}, {}}, {}},
      {"extract page 1 of " + n,
       {{velno_doc, "extract", many, out, "--pages", "1"}, {}},
       {{extract_first, {}}, {copy_first, {}}}},
      {"delete after page 1 of " + n,
       {{velno_doc, "delete", many, out, "--mode", "after", "--current", "1"}, {}},
       {{extract_first, {}}, {copy_first, {}}}},
      {"insert " + n + " pages after page 1 of 2",
       {{velno_doc, "insert", base, many, out, "--at", "after-current", "--current", "1"}, {}},
       {{{"qpdf", "--empty", "--pages", base, "1", many, base, "2", "--", out}, {}}}},
      {"merge 2 pages and a " + c + "-page linked chain",
       {{velno_doc, "merge", out, base, linked}, {}},
       {{{"qpdf", "--empty", "--pages", base, linked, "--", out}, {}}}},
      {"insert a " + c + "-page linked chain after page 1 of 2",
       {{velno_doc, "insert", base, linked, out, "--at", "after-current", "--current", "1"}, {}},
       {{{"qpdf", "--empty", "--pages", base, "1", linked, base, "2", "--", out}, {}}}},
  };

  const std::string load_before = velno::bench::load_averages();
  for (std::size_t round = 0; round < rounds; ++round) {
    for (Operation& operation : operations) {
      std::vector<Peer*> order{&operation.velno};
      for (Peer& peer : operation.qpdf) order.push_back(&peer);
      if (round % 2 == 1) std::reverse(order.begin(), order.end());
      for (Peer* peer : order) {
        fs::remove(out);
        const velno::bench::ProcessRun run = velno::bench::run_process(peer->command);
        if (run.ms < 0) {
          std::fprintf(stderr, "failed: %s (%s)\n", operation.what.c_str(),
                       peer->command[0].c_str());
          return 1;
        }
        peer->ms.push_back(run.ms);
      }
    }
  }
  std::printf("median of %zu interleaved rounds, whole processes (ratio: velno-doc / qpdf):\n",
              rounds);
  for (const Operation& operation : operations) {
    const double v = velno::bench::median(operation.velno.ms);
    std::printf("  %s\n    %-7s %8.0f ms  %s\n", operation.what.c_str(),
                operation.velno.command[0] == "qpdf" ? "qpdf" : "velno", v,
                operation.velno.command[0] == "qpdf" ? "" : "velno-doc");
    for (const Peer& peer : operation.qpdf) {
      std::string line;
      for (std::size_t i = 1; i < peer.command.size(); ++i) {
        const std::string& arg = peer.command[i];
        line += " " + (arg.starts_with(work.string()) ? fs::path(arg).filename().string() : arg);
      }
      const double q = velno::bench::median(peer.ms);
      std::printf("    qpdf    %8.0f ms  ratio %.2f  qpdf%s\n", q, v / q, line.c_str());
    }
  }
  std::printf("load averages (1, 5, 15 min) on %u processors: %s before, %s after\n",
              std::thread::hardware_concurrency(), load_before.c_str(), velno::bench::load_averages().c_str());
  fs::remove_all(work);
  return 0;
}
