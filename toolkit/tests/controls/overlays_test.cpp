// The shell's snack-bar host and dialog service, driven through the headless binding.
#include <chrono>

#include "shell_fixture.h"
#include "tovela/controls/buttons.h"
#include "tovela/controls/dialog_service.h"
#include "tovela/controls/snack_bar_host.h"
#include "tovela/controls/text.h"

namespace tovela::controls {
namespace {

using namespace std::chrono_literals;
using testing::find::text;

// The screen is one button that counts taps in belowTaps, so a test can tell whether a tap got
// past an overlay.
class OverlaysTest : public ShellTest {
 protected:
  // A screen with one button that counts its taps.
  void mountCounter(const std::string& language = "en") {
    // At the top corner, away from the centred dialog.
    mount(ui::Align({.alignment = ui::Alignment::topStart(),
                     .child = TextButton(
                         {.onPressed = [this] { ++belowTaps; }, .child = Text("Below")})}),
          language);
  }

  // Opens a dialog through the service reached from the probe's context and pumps one frame so it
  // is on screen. Its Later action closes whichever dialog is topmost at that time, using the
  // builder's own context.
  DialogService::DialogId openDialog(const std::string& title) {
    const auto id = DialogService::of(*context).open([title](ui::BuildContext& c) {
      return Dialog(
          {.title = Text(title),
           .content = Text("Body of " + title),
           .actions = {TextButton({.onPressed = [c] { DialogService::of(c).closeTopmost(); },
                                   .child = Text("Later")})}});
    });
    tester.pump();
    return id;
  }

  int belowTaps = 0;
};

// Each message stays 4000 ms. 3999 ms in it is still up, and the next 1 ms swaps in the queued one
// at once.
TEST_F(OverlaysTest, SnackBarsAskedInQuickSuccessionShowOneAfterTheOtherEachForTheFullTime) {
  mountCounter();
  SnackBarHost::of(*context).show({"first", 16});
  SnackBarHost::of(*context).show({"second", 16});
  tester.pump();
  EXPECT_TRUE(tester.exists(text("first")));
  EXPECT_FALSE(tester.exists(text("second")));

  tester.pump(3999ms);
  EXPECT_TRUE(tester.exists(text("first"))) << "the first must not be cut short";
  tester.pump(1ms);
  EXPECT_FALSE(tester.exists(text("first")));
  EXPECT_TRUE(tester.exists(text("second")));

  // Nothing is queued behind the second, so at its 4000 ms mark the bar leaves.
  tester.pump(3999ms);
  EXPECT_TRUE(tester.exists(text("second")));
  tester.pump(1ms);
  EXPECT_FALSE(tester.exists(text("second"))) << "the last one closes by itself";
}

TEST_F(OverlaysTest, ASnackBarFloatsAboveTheBottomEdgeWithTheGivenCornersAndLetsTapsThrough) {
  mountCounter();
  SnackBarHost::of(*context).show({"Saved", 16});
  tester.pump();
  // Looks for a rounded fill of radius 16 that spans the message horizontally. It must start at
  // least 16 from the left and end at least 16 above the window's bottom.
  const ui::Rect bar = rectOf("Saved");
  const ui::Size window = tester.binding().windowSize();
  bool found = false;
  for (const auto& command : tester.displayList().commands) {
    const auto* box = std::get_if<ui::FillRoundedRect>(&command);
    if (!box || box->radii != ui::CornerRadii::all(16)) continue;
    if (box->rect.x > bar.x || box->rect.right() < bar.right()) continue;
    found = true;
    EXPECT_GE(box->rect.x, 16);
    EXPECT_LE(box->rect.bottom(), window.height - 16) << "floating, not attached to the edge";
  }
  EXPECT_TRUE(found) << "no rounded bar of radius 16 behind the message";
  // tap returns true when something took it, and the counter shows the bar let the tap reach the
  // button below.
  EXPECT_TRUE(tester.tap(text("Below")));
  tester.pump();
  EXPECT_EQ(belowTaps, 1);
}

TEST_F(OverlaysTest, ATapOutsideTheDialogClosesItAndReachesNothingBelow) {
  mountCounter();
  openDialog("Update");
  ASSERT_TRUE(tester.exists(text("Update")));
  // The barrier takes the tap, so tap reports false, the button never counts it, and the dialog
  // closes.
  EXPECT_FALSE(tester.tap(text("Below"))) << "the barrier must take the tap";
  tester.pump();
  EXPECT_EQ(belowTaps, 0);
  EXPECT_FALSE(tester.exists(text("Update")));
  EXPECT_EQ(DialogService::of(*context).openCount(), 0u);

  // With the dialog gone the screen takes input again.
  EXPECT_TRUE(tester.tap(text("Below")));
  tester.pump();
  EXPECT_EQ(belowTaps, 1);
}

TEST_F(OverlaysTest, ATapInsideTheDialogKeepsItOpenAndItsActionsWork) {
  mountCounter();
  openDialog("Update");
  // A tap on the body lands inside the dialog, so the dialog stays open.
  tester.tap(text("Body of Update"));
  tester.pump();
  EXPECT_TRUE(tester.exists(text("Update")));
  EXPECT_TRUE(tester.tap(text("Later")));
  tester.pump();
  EXPECT_FALSE(tester.exists(text("Update")));
  EXPECT_EQ(belowTaps, 0);
}

TEST_F(OverlaysTest, CloseTopmostClosesTheNewestDialogFirst) {
  mountCounter();
  auto& dialogs = DialogService::of(*context);
  const auto first = openDialog("First");
  openDialog("Second");
  EXPECT_TRUE(dialogs.closeTopmost());
  tester.pump();
  EXPECT_TRUE(tester.exists(text("First")));
  EXPECT_FALSE(tester.exists(text("Second")));
  // first + 100 names no open dialog, so close refuses it. closeTopmost on an empty stack also
  // returns false.
  EXPECT_FALSE(dialogs.close(first + 100));
  EXPECT_TRUE(dialogs.close(first));
  EXPECT_FALSE(dialogs.closeTopmost());
  tester.pump();
  EXPECT_FALSE(tester.exists(text("First")));
}

TEST_F(OverlaysTest, KeysGoToTheDialogAndEscapeClosesIt) {
  mountCounter();
  openDialog("Update");
  // Tab and typed text must not close the dialog or reach the screen, while Escape does close it.
  tester.sendKey(ui::LogicalKey::Tab);
  tester.typeText("x");
  tester.pump();
  EXPECT_TRUE(tester.exists(text("Update")));
  tester.sendKey(ui::LogicalKey::Escape);
  tester.pump();
  EXPECT_FALSE(tester.exists(text("Update")));
}

TEST_F(OverlaysTest, TheDialogReadsInTheShellsDirection) {
  // Each pass mounts a fresh shell in the given language. Title and body share a start edge: the
  // right edge in fa, the left edge in en.
  for (const char* language : {"en", "fa"}) {
    mountCounter(language);
    openDialog("Title");
    const ui::Rect title = rectOf("Title");
    const ui::Rect body = rectOf("Body of Title");
    if (std::string(language) == "fa") {
      EXPECT_FLOAT_EQ(title.right(), body.right()) << "right to left: both start at the right";
    } else {
      EXPECT_FLOAT_EQ(title.x, body.x);
    }
    DialogService::of(*context).closeTopmost();
    tester.pump();
  }
}

}  // namespace
}  // namespace tovela::controls
