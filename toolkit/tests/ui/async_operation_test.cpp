// An operation of a state that waits, and finds its place gone or still there when it resumes.
#include <gtest/gtest.h>

#include "tovela/async/future.h"
#include "tovela/async/task.h"
#include "tovela/testing/view_tester.h"
#include "tovela/ui/ui.h"

namespace {

using namespace tovela::ui;
using tovela::async::Promise;
using tovela::async::Task;
using tovela::testing::ViewTester;
namespace find = tovela::testing::find;

class SavePage : public StatefulView {
 public:
  explicit SavePage(Promise<int>& reply) : reply_(&reply) {}
  std::shared_ptr<StateBase> createState() const override;
  Promise<int>* reply_;
};

class SavePageState : public State<SavePage> {
 public:
  AnyView build(BuildContext&) override {
    // Dropping the task lets the operation run on by itself.
    return GestureDetector(
        {.onTap = [this] { static_cast<void>(save()); },
         .child = RawText({.text = busy_ ? "Saving" : "Saved " + std::to_string(saved_)})});
  }

  // Sets the busy flag before its first wait, as the caller sees on return.
  Task<> save() {
    auto self = keepAlive();
    setState([this] { busy_ = true; });
    int value = co_await view().reply_->future();
    if (!mounted()) {
      resumedUnmounted_ = true;
      co_return;
    }
    setState([this, value] {
      busy_ = false;
      saved_ = value;
    });
  }

  bool busy_ = false;
  int saved_ = 0;
  bool resumedUnmounted_ = false;
};

std::shared_ptr<StateBase> SavePage::createState() const {
  return std::make_shared<SavePageState>();
}

TEST(AsyncOperation, RunsUpToItsFirstWaitInsideTheTapAndFinishesAfterTheReply) {
  ViewTester tester;  // first: the reply's future resumes on the tester's loop
  Promise<int> reply;
  tester.pumpView(SavePage(reply));

  tester.tap(find::text("Saved 0"));
  EXPECT_TRUE(tester.state<SavePageState>(find::byType<SavePage>()).busy_);
  tester.pump();
  EXPECT_TRUE(tester.exists(find::text("Saving")));

  reply.setValue(5);
  tester.pump();
  EXPECT_TRUE(tester.exists(find::text("Saved 5")));
}

TEST(AsyncOperation, FindsItsScreenGoneAndTouchesNothing) {
  ViewTester tester;  // first: the reply's future resumes on the tester's loop
  Promise<int> reply;
  tester.pumpView(SavePage(reply));
  std::shared_ptr<StateBase> state = tester.findOne(find::byType<SavePage>()).state()->keepAlive();
  tester.tap(find::text("Saved 0"));

  tester.pumpView(RawText({.text = "another screen"}));
  reply.setValue(5);
  tester.pump();  // setState on the gone state would throw here

  auto& gone = static_cast<SavePageState&>(*state);
  EXPECT_TRUE(gone.resumedUnmounted_);
  EXPECT_EQ(gone.saved_, 0);
  EXPECT_TRUE(tester.exists(find::text("another screen")));
}

TEST(HitTest, TheTesterNamesTheViewsUnderAPoint) {
  ViewTester tester;
  tester.pumpView(
      Align({.alignment = Alignment::topStart(),
             .child = GestureDetector({.onTap = [] {}, .child = RawText({.text = "press"})})}));
  std::vector<Element*> views = tester.viewsAt({3, 3});
  ASSERT_GE(views.size(), 2u);
  EXPECT_EQ(*views[0]->view().findableText(), "press");
  EXPECT_NE(dynamic_cast<const GestureDetector*>(&views[1]->view()), nullptr);
  EXPECT_TRUE(tester.viewsAt({300, 300}).empty()) << "nothing at all is hit below the text";
}

}  // namespace
