#pragma once
// What the private CUPS server knows of jobs, asked over IPP, and what a
// job's output PDF shows, read with poppler's tools.
#include <cups/cups.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace velno::testing {

// A job's attributes, each as CUPS writes its values ("a,b", "{...}").
inline std::map<std::string, std::string> job_attributes(int job_id) {
  ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  const std::string uri = "ipp://localhost/jobs/" + std::to_string(job_id);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               cupsUser());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "all");
  std::map<std::string, std::string> out;
  ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/jobs/");
  for (ipp_attribute_t* a = ippFirstAttribute(response); a != nullptr;
       a = ippNextAttribute(response)) {
    if (ippGetName(a) == nullptr || ippGetGroupTag(a) != IPP_TAG_JOB) continue;
    char text[2048];
    ippAttributeString(a, text, sizeof text);
    out[ippGetName(a)] = text;
  }
  ippDelete(response);
  return out;
}

// The ids of every job the queue has had, oldest first.
inline std::vector<int> queue_jobs(const std::string& queue) {
  cups_job_t* jobs = nullptr;
  const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.c_str(), 0, CUPS_WHICHJOBS_ALL);
  std::vector<int> ids;
  for (int i = 0; i < count; ++i) ids.push_back(jobs[i].id);
  cupsFreeJobs(count, jobs);
  std::sort(ids.begin(), ids.end());
  return ids;
}

// Waits until the job has ended and gives its state (7 canceled, 8 aborted,
// 9 completed), or 0 when it has not ended within 30 s.
inline int wait_for_job_end(int job_id) {
  for (int i = 0; i < 600; ++i) {
    const auto attributes = job_attributes(job_id);
    auto it = attributes.find("job-state");
    if (it != attributes.end()) {
      for (const char* end : {"canceled", "aborted", "completed"}) {
        if (it->second == end)
          return std::string(end) == "canceled" ? 7 : std::string(end) == "aborted" ? 8 : 9;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return 0;
}

inline std::string command_output(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    ::pclose(pipe);
  }
  return out;
}

// Page sizes in points, as pdfinfo reports them.
inline std::vector<std::pair<double, double>> pdf_page_sizes(const std::filesystem::path& pdf) {
  std::vector<std::pair<double, double>> sizes;
  std::istringstream lines(
      command_output("pdfinfo -f 1 -l 9999 '" + pdf.string() + "' 2>/dev/null"));
  for (std::string line; std::getline(lines, line);) {
    double w = 0, h = 0;
    int page = 0;
    if (std::sscanf(line.c_str(), "Page %d size: %lf x %lf", &page, &w, &h) == 3)
      sizes.emplace_back(w, h);
  }
  return sizes;
}

// An RGB picture of one page at 72 dpi (one pixel a point), from pdftoppm.
struct PageRaster {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  const unsigned char* at(int x, int y) const {
    return &rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                 static_cast<std::size_t>(x)) *
                3];
  }
};

inline PageRaster render_at_72_dpi(const std::filesystem::path& pdf, int page,
                                   const std::filesystem::path& prefix) {
  command_output("pdftoppm -r 72 -f " + std::to_string(page) + " -l " + std::to_string(page) +
                 " -singlefile '" + pdf.string() + "' '" + prefix.string() + "'");
  PageRaster raster;
  std::ifstream in(prefix.string() + ".ppm", std::ios::binary);
  std::string magic;
  int max = 0;
  in >> magic >> raster.width >> raster.height >> max;
  in.get();
  if (magic != "P6" || max != 255 || raster.width <= 0 || raster.height <= 0) return {};
  raster.rgb.resize(static_cast<std::size_t>(raster.width) *
                    static_cast<std::size_t>(raster.height) * 3);
  in.read(reinterpret_cast<char*>(raster.rgb.data()),
          static_cast<std::streamsize>(raster.rgb.size()));
  return raster;
}

// The box of the pixels that are mostly ink (some channel below half),
// [left, right) × [top, bottom); all 0 on a blank page.
struct InkBox {
  int left = 0, top = 0, right = 0, bottom = 0;
};

inline InkBox ink_box(const PageRaster& raster) {
  InkBox box{raster.width, raster.height, 0, 0};
  for (int y = 0; y < raster.height; ++y) {
    for (int x = 0; x < raster.width; ++x) {
      const unsigned char* p = raster.at(x, y);
      if (p[0] >= 128 && p[1] >= 128 && p[2] >= 128) continue;
      box.left = std::min(box.left, x);
      box.top = std::min(box.top, y);
      box.right = std::max(box.right, x + 1);
      box.bottom = std::max(box.bottom, y + 1);
    }
  }
  if (box.right == 0) return {};
  return box;
}

}  // namespace velno::testing
