#include "app/app.hpp"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <system_error>

#include "app/event_loop.hpp"
#include "app/first_page_stand_in.hpp"
#include "app/menu_forwarder.hpp"
#include "app/menu_model.hpp"
#include "app/open_document.hpp"
#include "app/page_look.hpp"
#include "app/page_scripts.hpp"
#include "app/pdf_paths.hpp"
#include "app/placement_fit.hpp"
#include "app/program_end.hpp"
#include "app/protocol/page_server.hpp"
#include "app/webview_host.hpp"
#include "app/window_title.hpp"
#include "base/app_info.hpp"
#include "base/startup_trace.hpp"
#include "i18n/i18n.hpp"
#include "platform/settings_paths.hpp"
#include "print/print_profiles.hpp"

namespace velno {
namespace {

// The first page shown natively while the browser control starts, in the
// colour scheme the page will show, when that is known; its image is asked
// for at once, and the page helper starts with it.
void stand_in_for_first_page(EventLoopState& state, EventQueue& queue, std::shared_ptr<PageServer> page_server) {
  const std::optional<bool> dark = expected_dark(state.page_look, state.desktop_appearance);
  if (!dark) return;
  auto ask = [page_server, proxy = queue.proxy(), dark = *dark](std::uint64_t number,
                                                                 const platform::PageArea& area) {
    Request request = stand_in_request(area);
    mark_startup("stand-in asked", request.query);
    page_server->handle(std::move(request), [proxy, area, dark, number](Response answer) {
      std::shared_ptr<const platform::StandInScene> scene;
      if (answer.status == 200) {
        if (auto found = stand_in_scene(area, answer, platform::decode_stand_in_image(answer.body_bytes()), dark)) {
          scene = std::make_shared<const platform::StandInScene>(std::move(*found));
        }
      }
      proxy.send(ev::StandInAnswered{number, std::move(scene)});
    });
  };
  state.stand_in = std::make_unique<FirstPageStandIn>(*dark, std::move(ask));
  state.stand_in->attach(state.toolkit.create_page_stand_in(
      *state.main_window,
      [proxy = queue.proxy()](platform::StandInEvent&& event) {
        if (auto* changed = std::get_if<platform::stand_in_event::AreaChanged>(&event)) {
          proxy.send(ev::StandInChanged{changed->area});
        } else {
          proxy.send(ev::StandInChanged{});
        }
      }));
}

platform::WindowSpec main_window_spec(const std::optional<WindowPlacement>& placement) {
  platform::WindowSpec setup;
  setup.title = std::string(kMainWindowTitle);
  if (placement && placement->width && placement->height) {
    setup.inner_size = std::pair(*placement->width, *placement->height);
  }
  if (placement && placement->x && placement->y) setup.position = std::pair(*placement->x, *placement->y);
  return setup;
}

}  // namespace

int run_app(platform::Toolkit& toolkit, std::span<const char* const> argv,
            std::shared_ptr<PageHelpers> page_helpers, std::shared_ptr<HelperProcessJobs> job_helpers) {
  auto queue = EventQueue::create([&toolkit] { toolkit.wake(); });
  EventLoopState state(toolkit);
  state.helper_jobs = job_helpers;
  state.proxies = {queue->proxy(), queue->proxy(), queue->proxy()};
  // The document state and the shared cells start as EventLoopState's initial
  // values; the printer profiles come from their file, else both are absent.
  state.print_profiles->profiles = print::load_print_profiles();
  const std::optional<std::filesystem::path> argument = first_pdf_argument(argv);

  const std::optional<WindowPlacement> placement =
      fit_placement_to_monitors(load_window_placement(), toolkit.monitor_work_areas());
  auto window = toolkit.create_window(main_window_spec(placement));
  if (!window) {
    std::cerr << "failed to build window: " << window.error() << '\n';
    return 101;
  }
  state.main_window = std::move(*window);
  if (placement && placement->maximized) state.main_window->maximize();
  state.placement->placement = placement.value_or(WindowPlacement{});
  mark_startup("window");

  WebviewOptions options;
  options.main_window = true;
  std::error_code ec;
  if (argument && std::filesystem::exists(*argument, ec)) {
    std::string name = display_name(*argument);
    state.main_window->set_title(document_title(name));
    {
      std::lock_guard lock(state.document->mutex);
      begin_document_open(*state.document, name, *argument);
    }
    options.apply_file_name = std::move(name);
  }

  auto page_server = std::make_shared<PageServer>(
      state.document, page_helpers,
      [proxy = queue->proxy()](std::uint64_t edits) { proxy.send(ev::DocumentFileChanged{edits}); });
  // The menus are in the window before its page area is measured.
  state.menus = toolkit.build_menus(
      [forward = MenuEventForwarder(queue->proxy())](std::string_view key) { forward(std::string(key)); });
  toolkit.attach_menus(*state.main_window, *state.menus);
  mark_startup("menus");
  state.desktop_appearance = toolkit.desktop_appearance();
  state.page_look_file = page_look_path();
  state.page_look = read_page_look(state.page_look_file);
  if (options.apply_file_name) stand_in_for_first_page(state, *queue, page_server);

  const std::filesystem::path data_folder = webview_data_dir();
  std::filesystem::create_directories(data_folder, ec);  // the browser copes with a missing folder
  state.web_context = toolkit.create_web_context(
      data_folder, [page_server](Request request, std::function<void(Response)> answer) {
        page_server->handle(std::move(request), std::move(answer));
      });

  auto webview = create_webview(toolkit, *state.main_window, *state.web_context, queue->proxy(), options);
  mark_startup("browser");
  // Started beside the toolkit's and the window's start, the page helper's
  // own start slowed them on this thread; the page asks for its first image
  // well after this. (A stand-in's image has started it already.)
  page_helpers->start_first_helper();
  if (!webview) {
    state.stand_in.reset();
    toolkit.show_error_box(webview_init_error_text(tr("ctx.main_window"), webview.error()));
    std::cerr << "Error: " << webview.error() << '\n';
    return 1;
  }
  state.main_webview = std::move(*webview);
  state.main_webview->evaluate_script(locale_script());

  bool password_required = false;
  {
    std::lock_guard lock(state.document->mutex);
    password_required = state.document->password_required;
  }
  state.menus->set_enabled(kSaveEncryptedSameKey, password_required);

  // The last writing job's end tells a close that waits for it.
  state.writing_jobs->on_none([proxy = queue->proxy()] { proxy.send(ev::WritingJobsEnded{}); });

  mark_startup("loop");
  const int exit_code = run_event_loop(toolkit, *queue, state);
  end_after_loop(*state.writing_jobs, [&job_helpers] { job_helpers->stop(); });
  // The process ends here, without tearing down the windows, the browser or
  // the program's texts, which job threads still running may read: no
  // destructor of a static runs.
  std::fflush(nullptr);
  std::_Exit(exit_code);
}

}  // namespace velno
