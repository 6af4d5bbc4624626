// The main window's first page shown natively while the browser control
// starts: the request it makes, where it puts the image, its course from the
// ask to the page's own first page, and the colour scheme kept between starts.
#include <gtest/gtest.h>

#include <fstream>

#include "app/first_page_stand_in.hpp"
#include "app/page_look.hpp"
#include "app/view_layout.hpp"
#include "base/query_params.hpp"
#include "shell_fakes.hpp"
#include "../common/test_folder.hpp"

namespace velno {
namespace {

using platform::PageArea;
using platform::StandInScene;
using testing::FakeStandIn;
using testing::StandInRecord;

struct FakeImage : platform::StandInImage {
  int w, h;
  FakeImage(int width, int height) : w(width), h(height) {}
  int pixel_width() const override { return w; }
  int pixel_height() const override { return h; }
};

// A fitted image answer as the page server gives it: its CSS size in the
// headers, the image itself `pixels` in size.
struct Fitted {
  Response answer;
  std::shared_ptr<const platform::StandInImage> image;
};
Fitted fitted(int css_w, int css_h, int px_w, int px_h) {
  Response answer = success_response(kPngType, {}, {{"X-Velno-Css-Width", std::to_string(css_w)},
                                                    {"X-Velno-Css-Height", std::to_string(css_h)}});
  return {std::move(answer), std::make_shared<FakeImage>(px_w, px_h)};
}

float query_number(const Request& request, std::string_view key) {
  return query_param_f32(request.query, key).value_or(-1);
}

TEST(FirstPageStandIn, AsksForThePagesOwnFirstImage) {
  // The page's first request: page 1 fitted to the window's view less the
  // toolbar and 18 px on each side, zoom 1, the window's scale.
  struct Case {
    PageArea area;
    float vw, vh;
  };
  const std::vector<Case> cases = {
      {{800, 575, 1}, 764, 492},
      {{1000, 800, 2}, 964, 717},
      {{30, 60, 1}, 1, 1},  // a view smaller than its margins: at least 1
  };
  for (const Case& c : cases) {
    const Request request = stand_in_request(c.area);
    SCOPED_TRACE(request.query);
    EXPECT_EQ(request.path, "/pdfium/page.fit.png");
    EXPECT_EQ(query_param_u32(request.query, "page"), 1u);
    EXPECT_EQ(query_number(request, "vw"), c.vw);
    EXPECT_EQ(query_number(request, "vh"), c.vh);
    EXPECT_EQ(query_number(request, "zoom"), 1.0f);
    EXPECT_EQ(query_number(request, "dpr"), float(c.area.scale));
  }
  EXPECT_EQ(view_layout::kToolbarHeight, 47);
  EXPECT_EQ(view_layout::kFitMargin, 18);
}

TEST(FirstPageStandIn, PlacesTheImageWhereThePageCentresIt) {
  // The view below the 47 px toolbar centres the page by automatic margins,
  // and the page snaps to the nearest device pixel, a half going right and down.
  struct Case {
    PageArea area;
    int css_w, css_h;
    int x, y;  // device pixels
  };
  const std::vector<Case> cases = {
      {{800, 575, 1}, 380, 492, 210, 65},   // a Letter page, fitted by its height
      {{801, 575, 1}, 380, 492, 211, 65},   // half a pixel left over: it goes right
      {{800, 576, 1}, 380, 492, 210, 66},   // and down
      {{1000, 400, 1}, 964, 314, 18, 67},   // a wide page, fitted by its width
      {{800, 575, 2}, 380, 492, 2 * 210, 2 * (47 + 18)},  // at a scale of 2
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.area.width) + "x" + std::to_string(c.area.height));
    Fitted f = fitted(c.css_w, c.css_h, c.css_w * c.area.scale, c.css_h * c.area.scale);
    const std::optional<StandInScene> scene = stand_in_scene(c.area, f.answer, f.image, false);
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->image_x, c.x);
    EXPECT_EQ(scene->image_y, c.y);
    EXPECT_EQ(scene->strip_height, 47);
    EXPECT_EQ(scene->view, view_layout::kLight.view);
  }
  Fitted f = fitted(380, 492, 380, 492);
  EXPECT_EQ(stand_in_scene({800, 575, 1}, f.answer, f.image, true)->view, view_layout::kDark.view);
}

TEST(FirstPageStandIn, StandsInOnlyForAPageShownPixelForPixel) {
  const PageArea area{800, 575, 1};
  struct Case {
    const char* what;
    Fitted answer;
  };
  std::vector<Case> cases;
  cases.push_back({"the pixel budget made the image smaller", fitted(380, 492, 300, 388)});
  cases.push_back({"wider than the view: the page would scroll", fitted(900, 492, 900, 492)});
  cases.push_back({"taller than the view below the toolbar", fitted(380, 529, 380, 529)});
  // WebKit draws these a device pixel off the page's box.
  const Fitted half_across = fitted(381, 492, 762, 984), half_down = fitted(380, 491, 760, 982);
  EXPECT_FALSE(stand_in_scene({800, 575, 2}, half_across.answer, half_across.image, false))
      << "half a CSS pixel across at a scale of 2";
  EXPECT_FALSE(stand_in_scene({800, 575, 2}, half_down.answer, half_down.image, false))
      << "half a CSS pixel down at a scale of 2";
  Fitted no_size = fitted(380, 492, 380, 492);
  no_size.answer.headers.erase(no_size.answer.headers.begin() + 2);
  cases.push_back({"no CSS size", std::move(no_size)});
  Fitted password = fitted(380, 492, 380, 492);
  password.answer.status = 401;
  cases.push_back({"a password is needed", std::move(password)});
  Fitted undecoded = fitted(380, 492, 380, 492);
  undecoded.image = nullptr;
  cases.push_back({"the image did not decode", std::move(undecoded)});
  for (Case& c : cases) {
    EXPECT_FALSE(stand_in_scene(area, c.answer.answer, c.answer.image, false)) << c.what;
  }
}

// A stand-in's course with the fake platform stand-in; `asked` records each ask.
struct Course {
  std::vector<std::pair<std::uint64_t, PageArea>> asked;
  FirstPageStandIn stand_in{false, [this](std::uint64_t ask, const PageArea& area) { asked.emplace_back(ask, area); }};
  std::shared_ptr<StandInRecord> record;

  explicit Course(std::optional<PageArea> laid_out = PageArea{800, 575, 1}) {
    auto fake = std::make_unique<FakeStandIn>();
    fake->record->laid_out = laid_out;
    record = fake->record;
    stand_in.attach(std::move(fake));
  }
  static StandInScene scene(int x) {
    StandInScene s;
    s.image = std::make_shared<FakeImage>(10, 10);
    s.image_x = x;
    return s;
  }
};

TEST(FirstPageStandIn, ShowsItsAnswerUntilThePageShowsItsOwn) {
  Course c;
  ASSERT_EQ(c.asked.size(), 1u);
  EXPECT_EQ(c.asked[0].second, (PageArea{800, 575, 1}));
  c.stand_in.answered(c.asked[0].first, Course::scene(7));
  ASSERT_EQ(c.record->shown.size(), 1u);
  EXPECT_EQ(c.record->shown[0].image_x, 7);
  EXPECT_FALSE(c.record->ended);
  c.stand_in.page_shown();
  EXPECT_TRUE(c.record->ended);
  EXPECT_TRUE(c.stand_in.ended());
}

TEST(FirstPageStandIn, ANewSizeBeforeTheImageAsksAgainAndDropsTheOldAnswer) {
  Course c;
  c.stand_in.area_changed({1000, 700, 1});
  ASSERT_EQ(c.asked.size(), 2u);
  EXPECT_EQ(c.asked[1].second, (PageArea{1000, 700, 1}));
  c.stand_in.answered(c.asked[0].first, Course::scene(1));  // drawn for the old size
  EXPECT_TRUE(c.record->shown.empty());
  EXPECT_FALSE(c.record->ended);
  c.stand_in.answered(c.asked[1].first, Course::scene(2));
  ASSERT_EQ(c.record->shown.size(), 1u);
  EXPECT_EQ(c.record->shown[0].image_x, 2);
}

TEST(FirstPageStandIn, AWindowNotLaidOutYetAsksOnceItIs) {
  Course c(std::nullopt);
  EXPECT_TRUE(c.asked.empty());
  c.stand_in.area_changed({800, 575, 1});
  EXPECT_EQ(c.asked.size(), 1u);
}

TEST(FirstPageStandIn, EndsAtOnceWhenWhatItShowsCouldBeStale) {
  struct Case {
    const char* what;
    std::function<void(Course&)> act;
  };
  const std::vector<Case> cases = {
      {"the window's size changed", [](Course& c) { c.stand_in.area_changed({801, 575, 1}); }},
      {"the scale changed", [](Course& c) { c.stand_in.area_changed({800, 575, 2}); }},
      {"the user pressed a key or clicked", [](Course& c) { c.stand_in.user_input(); }},
      {"the page's first load ended", [](Course& c) { c.stand_in.page_shown(); }},
  };
  for (const Case& test : cases) {
    Course c;
    c.stand_in.answered(c.asked[0].first, Course::scene(0));
    test.act(c);
    EXPECT_TRUE(c.record->ended) << test.what;
    EXPECT_EQ(c.asked.size(), 1u) << test.what;
  }
  // Before anything is shown, input and a page that needs a password (no
  // image) end it too; an answer after the end shows nothing.
  Course input;
  input.stand_in.user_input();
  input.stand_in.answered(input.asked[0].first, Course::scene(0));
  EXPECT_TRUE(input.record->ended);
  EXPECT_TRUE(input.record->shown.empty());
  Course none;
  none.stand_in.answered(none.asked[0].first, std::nullopt);
  EXPECT_TRUE(none.record->ended);
  EXPECT_TRUE(none.record->shown.empty());
}

TEST(PageLook, TheRememberedSchemeHoldsOnlyForTheSameDesktop) {
  const PageLook dark{true, "light theme=Adwaita GTK_THEME="};
  EXPECT_EQ(expected_dark(dark, "light theme=Adwaita GTK_THEME="), true);
  EXPECT_EQ(expected_dark(PageLook{false, "x"}, "x"), false);
  EXPECT_EQ(expected_dark(dark, "dark theme=Adwaita GTK_THEME="), std::nullopt);
  EXPECT_EQ(expected_dark(std::nullopt, "x"), std::nullopt);
}

using StandInFiles = testing::TestFolder;

TEST_F(StandInFiles, ThePageLookIsKeptInAFileOnlyWhenItChanges) {
  const std::filesystem::path file = dir_ / "velnoPDF" / "page_look.json";
  std::optional<PageLook> kept;
  keep_page_look(kept, {true, "light theme=Adwaita GTK_THEME=:dark"}, file);
  EXPECT_EQ(read_page_look(file), (PageLook{true, "light theme=Adwaita GTK_THEME=:dark"}));
  std::filesystem::remove(file);
  keep_page_look(kept, {true, "light theme=Adwaita GTK_THEME=:dark"}, file);  // no change: not written
  EXPECT_FALSE(std::filesystem::exists(file));
  keep_page_look(kept, {false, "light theme=Adwaita GTK_THEME=:dark"}, file);
  EXPECT_EQ(read_page_look(file)->dark, false);

  for (const char* text : {"", "{", "[]", R"({"dark":"yes","desktop":"x"})", R"({"dark":true})",
                           R"({"desktop":"x"})", R"({"dark":true,"desktop":1})"}) {
    std::ofstream(file, std::ios::trunc) << text;
    EXPECT_FALSE(read_page_look(file)) << text;
  }
  EXPECT_FALSE(read_page_look(dir_ / "missing.json"));
}

// The loop's handling: the page's first page ends the stand-in, and its
// scheme is kept, as the page's theme messages keep it.
TEST_F(StandInFiles, TheLoopEndsTheStandInAndKeepsThePagesScheme) {
  testing::FakeShell shell;
  shell.state.desktop_appearance = "light";
  shell.state.page_look_file = dir_ / "page_look.json";
  std::vector<std::uint64_t> asks;
  shell.state.stand_in = std::make_unique<FirstPageStandIn>(
      false, [&](std::uint64_t ask, const PageArea&) { asks.push_back(ask); });
  auto fake = std::make_unique<FakeStandIn>();
  auto record = fake->record;
  shell.state.stand_in->attach(std::move(fake));
  ASSERT_EQ(asks.size(), 1u);
  handle_user_event(shell.state, ev::StandInAnswered{asks[0], std::make_shared<const StandInScene>(Course::scene(3))});
  ASSERT_EQ(record->shown.size(), 1u);
  handle_user_event(shell.state, ev::FirstPageShown{true});
  EXPECT_TRUE(record->ended);
  EXPECT_FALSE(shell.state.stand_in);
  EXPECT_EQ(read_page_look(shell.state.page_look_file), (PageLook{true, "light"}));
  handle_user_event(shell.state, ev::SetNativeTheme{false, false});
  EXPECT_EQ(read_page_look(shell.state.page_look_file), (PageLook{false, "light"}));
  // Input after the end changes nothing.
  handle_user_event(shell.state, ev::StandInChanged{});
}

}  // namespace
}  // namespace velno
