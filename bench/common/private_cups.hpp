#pragma once
// The tests' private CUPS server (tests/print/cups/cups_fixture.sh with its
// queues) for the benchmarks that print, in a folder of their own. Needs root.
#include <filesystem>
#include <string>

namespace velno::bench {

// Standard output of a shell command; the arguments are quoted by the caller.
std::string shell_output(const std::string& command);

// The page count pdfinfo reads, or -1.
int pdf_pages(const std::filesystem::path& pdf);

// A private folder under /tmp that the server's filters (user lp) can read,
// removed with everything in it at the end.
class WorkFolder {
 public:
  WorkFolder();
  ~WorkFolder();
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The server with the tests' queues; its clients (this process and its
// children) reach it through CUPS_SERVER once started. Stopped at the end.
class PrivateCups {
 public:
  explicit PrivateCups(std::filesystem::path dir) : dir_(std::move(dir)) {}
  ~PrivateCups();
  PrivateCups(const PrivateCups&) = delete;
  PrivateCups& operator=(const PrivateCups&) = delete;

  bool start();
  // The file a queue writes each job to.
  std::filesystem::path output(const std::string& queue) const;
  // Waits (up to a minute) until the queue has no job left to do.
  bool wait_idle(const std::string& queue) const;

 private:
  std::filesystem::path dir_;
  bool started_ = false;
};

}  // namespace velno::bench
