// The recognition job beside the command-line pipeline on the same pages.
//
//   bench_ocr [PDF] [--lang en|ja] [--runs N]
//
// PDF defaults to three Letter pages of known English text (Japanese with
// --lang ja), drawn by the test fixture and stored as 200 dpi grey scans.
// Each figure is the median over the runs, in seconds per page:
//   the job in this process (render, recognise, write the text layer),
//   velno-doc ocr as a process (its start-up included, the pages drawn by
//   the page helper),
//   pdftoppm -r 200 -gray | tesseract - - -l LANG for each page, with
//   Tesseract's default threads and with OMP_THREAD_LIMIT=1.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "i18n/wording.hpp"
#include "ocr/ocr_job.hpp"
#include "pdf_fixture.hpp"
#include "render_helper/in_process_helper_jobs.hpp"
#include "scanned_prose.hpp"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs the command with its output discarded; false when it fails.
bool run_quietly(const std::vector<std::string>& command, char** env = environ) {
  std::vector<char*> argv;
  for (const auto& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string input;
  std::string lang = "en";
  int runs = 3;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--lang" && i + 1 < argc) {
      lang = argv[++i];
    } else if (arg == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else {
      input = arg;
    }
  }
  if (lang != "en" && lang != "ja") {
    std::fprintf(stderr, "--lang is en or ja\n");
    return 2;
  }
  if (!std::getenv("VELNO_PDFIUM_DLL")) setenv("VELNO_PDFIUM_DLL", VELNO_PDFIUM_FILE, 1);
  const std::filesystem::path dir = velno::fixture::make_temp_dir("bench-ocr");
  std::vector<std::uint8_t> pdf;
  if (input.empty()) {
    pdf = velno::bench::scanned_document(lang == "ja", 3);
    input = (dir / "scan.pdf").string();
    velno::fixture::write_file(input, pdf);
  } else {
    pdf = velno::fixture::read_file(input);
  }
  const int pages = velno::fixture::page_count(pdf);
  const std::string tesseract_lang = lang == "ja" ? "jpn" : "eng";
  std::printf("%s: %d pages, %s, median of %d runs, seconds per page\n", input.c_str(), pages, lang.c_str(), runs);

  std::vector<double> job, process, pipeline, pipeline_one_thread;
  for (int run = 0; run < runs; ++run) {
    auto start = Clock::now();
    velno::InProcessHelperJobs in_process;
    auto result = velno::run_ocr_job(
        in_process,
        velno::OcrJob{pdf, std::nullopt, velno::OcrOptions{lang, false, false, false}},
        nullptr);
    if (!result) {
      std::fprintf(stderr, "the job failed: %s\n", velno::shown_text(result.error()).c_str());
      return 1;
    }
    job.push_back(seconds_since(start) / pages);

    start = Clock::now();
    if (!run_quietly({VELNO_BINARY_DIR "/velno-doc", "ocr", input, (dir / "out.pdf").string(), "--lang", lang})) {
      std::fprintf(stderr, "velno-doc ocr failed\n");
      return 1;
    }
    process.push_back(seconds_since(start) / pages);

    for (const bool one_thread : {false, true}) {
      std::vector<std::string> env_text;
      for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
      if (one_thread) env_text.emplace_back("OMP_THREAD_LIMIT=1");
      std::vector<char*> env;
      for (auto& e : env_text) env.push_back(e.data());
      env.push_back(nullptr);
      start = Clock::now();
      for (int p = 1; p <= pages; ++p) {
        const std::string page = std::to_string(p);
        // The file, page and language reach the shell as arguments, never as script text.
        if (!run_quietly({"sh", "-c", "pdftoppm -r 200 -gray -f \"$2\" -l \"$2\" \"$1\" | tesseract - - -l \"$3\"",
                          "sh", input, page, tesseract_lang},
                         env.data())) {
          std::fprintf(stderr, "pdftoppm | tesseract failed\n");
          return 1;
        }
      }
      (one_thread ? pipeline_one_thread : pipeline).push_back(seconds_since(start) / pages);
    }
  }
  std::printf("  velnoPDF job, in process           %6.3f\n", median(job));
  std::printf("  velno-doc ocr, whole process       %6.3f\n", median(process));
  std::printf("  pdftoppm | tesseract               %6.3f\n", median(pipeline));
  std::printf("  pdftoppm | tesseract, one thread   %6.3f\n", median(pipeline_one_thread));
  std::filesystem::remove_all(dir);
  return 0;
}
