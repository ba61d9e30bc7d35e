// States across rebuilds: kept, replaced, disposed; setState scheduling and its misuse.
#include <gtest/gtest.h>

#include "probe_views.h"
#include "tovela/testing/view_tester.h"

namespace {

using namespace probe;
using tovela::testing::ViewTester;
namespace find = tovela::testing::find;

using Strings = std::vector<std::string>;

// Two builders for two successive frames, plus whether the Probe's state must survive the second
// one. name is used as the suffix of each instantiated test's name.
struct ReconcileCase {
  const char* name;
  std::function<AnyView(Log&)> first;
  std::function<AnyView(Log&)> second;
  bool stateKept;
};

class Reconciliation : public ::testing::TestWithParam<ReconcileCase> {};

TEST_P(Reconciliation, KeepsTheStateOnlyForTheSameTypeAndKey) {
  const ReconcileCase& c = GetParam();
  Log log;
  ViewTester tester;
  tester.pumpView(c.first(log));
  // 42 marks the first state object; it can only still be there if the second frame reused that
  // object.
  tester.state<ProbeState>(find::byType<Probe>()).value_ = 42;
  // Throws away the first frame's init and build so that only the second frame's events are
  // compared.
  log.take();

  tester.pumpView(c.second(log));
  // A kept state receives didUpdateView with the old view's name and then builds. A replaced one
  // is disposed before the new state's initState runs.
  if (c.stateKept) {
    EXPECT_EQ(tester.state<ProbeState>(find::byType<Probe>()).value_, 42);
    EXPECT_EQ(log.take(), (Strings{"update a->b", "build b"}));
  } else {
    EXPECT_EQ(tester.state<ProbeState>(find::byType<Probe>()).value_, 0);
    EXPECT_EQ(log.take(), (Strings{"dispose a", "init b", "build b"}));
  }
}

// The last lambda names each case after its name field. A changed padding under the same parent
// type keeps the child's state, but changing the parent's type drops it even though the child is
// the same. Adding a key where there was none counts as a different key.
INSTANTIATE_TEST_SUITE_P(
    Cases, Reconciliation,
    ::testing::Values(
        ReconcileCase{"SameTypeNoKey", [](Log& l) { return Probe("a", l); },
                      [](Log& l) { return Probe("b", l); }, true},
        ReconcileCase{"SameTypeSameKey", [](Log& l) { return Probe("a", l, nullptr, Key("k")); },
                      [](Log& l) { return Probe("b", l, nullptr, Key("k")); }, true},
        ReconcileCase{"SameTypeOtherKey", [](Log& l) { return Probe("a", l, nullptr, Key("k")); },
                      [](Log& l) { return Probe("b", l, nullptr, Key("other")); }, false},
        ReconcileCase{"KeyAdded", [](Log& l) { return Probe("a", l); },
                      [](Log& l) { return Probe("b", l, nullptr, Key("k")); }, false},
        ReconcileCase{
            "SameTypeUnderSameParent", [](Log& l) { return Padding({.child = Probe("a", l)}); },
            [](Log& l) { return Padding({.padding = EdgeInsets::all(4), .child = Probe("b", l)}); },
            true},
        ReconcileCase{"ParentTypeChanged", [](Log& l) { return Padding({.child = Probe("a", l)}); },
                      [](Log& l) { return Center(Probe("b", l)); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A state is not kept aside while a view of another type holds its slot. The log shows a disposed
// before x is initialized, and x disposed before a fresh a, so value_ is back to 0.
TEST(Lifecycle, AViewOfAnotherTypeForOneFrameGivesAFreshStateWhenTheFirstComesBack) {
  Log log;
  ViewTester tester;
  tester.pumpView(Probe("a", log));
  tester.state<ProbeState>(find::byType<Probe>()).value_ = 7;

  tester.pumpView(OtherProbe("x", log));
  tester.pumpView(Probe("a", log));

  EXPECT_EQ(tester.state<ProbeState>(find::byType<Probe>()).value_, 0);
  EXPECT_EQ(log.take(), (Strings{"init a", "build a", "dispose a", "init x", "build x", "dispose x",
                                 "init a", "build a"}));
}

// Within each child the deepest state goes first, and the children go in order: inner before
// first, then second, then outer last.
TEST(Lifecycle, ALeavingSubtreeIsDisposedDeepestFirst) {
  Log log;
  ViewTester tester;
  tester.pumpView(Probe(
      "outer", log,
      Column({.children = {Probe("first", log, Probe("inner", log)), Probe("second", log)}})));
  log.take();

  tester.pumpView(SizedBox({}));

  EXPECT_EQ(log.take(),
            (Strings{"dispose inner", "dispose first", "dispose second", "dispose outer"}));
}

// Children are matched by key, not by position. b is dropped, and c moves from index 2 to 0 but
// keeps the state holding 3.
TEST(Lifecycle, KeyedChildrenKeepTheirStatesWhenReordered) {
  Log log;
  ViewTester tester;
  auto list = [&](std::vector<std::string> names) {
    std::vector<AnyView> children;
    for (auto& n : names) children.push_back(Probe(n, log, nullptr, Key(n)));
    return Column({.children = std::move(children)});
  };
  tester.pumpView(list({"a", "b", "c"}));
  tester.state<ProbeState>(find::byKey(Key("a"))).value_ = 1;
  tester.state<ProbeState>(find::byKey(Key("c"))).value_ = 3;
  log.take();

  // The expected log has the disposal first, then the updates in the new child order, c before a.
  tester.pumpView(list({"c", "a"}));

  EXPECT_EQ(tester.state<ProbeState>(find::byKey(Key("a"))).value_, 1);
  EXPECT_EQ(tester.state<ProbeState>(find::byKey(Key("c"))).value_, 3);
  EXPECT_EQ(log.take(), (Strings{"dispose b", "update c->c", "build c", "update a->a", "build a"}));
  // The boxes follow the new order.
  EXPECT_LT(tester.rectOf(find::byKey(Key("c"))).y, tester.rectOf(find::byKey(Key("a"))).y + 1);
}

// A state whose button calls setState a given number of times per tap.
class Clicker : public StatefulView {
 public:
  // Holds only a pointer to the log, so the Log must outlive the view and its state.
  Clicker(Log& log, int callsPerTap) : log_(&log), callsPerTap_(callsPerTap) {}
  std::shared_ptr<StateBase> createState() const override;
  Log* log_;
  int callsPerTap_;
};

class ClickerState : public State<Clicker> {
 public:
  AnyView build(BuildContext&) override {
    view().log_->add("build " + std::to_string(count_));
    return GestureDetector({.onTap =
                                [this] {
                                  for (int i = 0; i < view().callsPerTap_; ++i) {
                                    // The log entry reads count_ right after each call. The test
                                    // relies on that to show setState applies its change at once
                                    // instead of at the next build.
                                    setState([this] { ++count_; });
                                    view().log_->add("set " + std::to_string(count_));
                                  }
                                },
                            .child = RawText({.text = "tap"})});
  }
  int count_ = 0;
};

std::shared_ptr<StateBase> Clicker::createState() const {
  return std::make_shared<ClickerState>();
}

// Three setState calls from one tap ask for a single frame, and that frame builds once with the
// final count of 3.
TEST(SetState, RunsTheChangeAtOnceAndRebuildsOnceAtTheNextFrame) {
  Log log;
  ViewTester tester;
  tester.pumpView(Clicker(log, 3));
  log.take();

  tester.tap(find::text("tap"));
  EXPECT_EQ(log.take(), (Strings{"set 1", "set 2", "set 3"})) << "no build inside setState";
  EXPECT_TRUE(tester.binding().framePending());
  EXPECT_EQ(tester.platform().frameRequests(), 2u) << "one request for the first frame, one now";

  tester.pump();
  EXPECT_EQ(log.take(), (Strings{"build 3"}));
  tester.pump();
  EXPECT_TRUE(log.take().empty()) << "nothing is dirty any more";
}

TEST(SetState, AfterDisposeIsAProgrammingErrorAndMountedIsFalse) {
  Log log;
  ViewTester tester;
  tester.pumpView(Probe("a", log));
  // keepAlive keeps the state object reachable after its element leaves the tree, and the copied
  // context stays usable for the checks after removal.
  std::shared_ptr<StateBase> state = tester.state<ProbeState>(find::byType<Probe>()).keepAlive();
  BuildContext context = state->context();
  EXPECT_TRUE(state->mounted());
  EXPECT_TRUE(context.mounted());

  tester.pumpView(SizedBox({}));

  EXPECT_FALSE(state->mounted());
  EXPECT_FALSE(context.mounted());
  // Once unmounted, both setState and an ancestor lookup through the old context are expected to
  // throw std::logic_error.
  EXPECT_THROW(state->setState([] {}), std::logic_error);
  EXPECT_THROW(context.find<Directionality>(), std::logic_error);
}

class BuildsWithSetState : public StatefulView {
 public:
  std::shared_ptr<StateBase> createState() const override;
};
class BuildsWithSetStateState : public State<BuildsWithSetState> {
 public:
  AnyView build(BuildContext&) override {
    // Calling setState inside the state's own build is what the test expects to throw.
    setState([] {});
    return nullptr;
  }
};
std::shared_ptr<StateBase> BuildsWithSetState::createState() const {
  return std::make_shared<BuildsWithSetStateState>();
}

// The thrown error must not wedge the tester: the next pumpView has to lay out and draw normally.
TEST(SetState, DuringTheStatesOwnBuildIsAProgrammingError) {
  ViewTester tester;
  EXPECT_THROW(tester.pumpView(BuildsWithSetState()), std::logic_error);
  // The error ends that frame only: the next one is drawn.
  tester.pumpView(RawText({.text = "after"}));
  EXPECT_TRUE(tester.exists(find::text("after")));
}

// A parent and a child that both rebuild in the same frame.
class Nested : public StatefulView {
 public:
  Nested(std::string name, Log& log, AnyView child = nullptr)
      : name_(std::move(name)), log_(&log), child_(std::move(child)) {}
  std::shared_ptr<StateBase> createState() const override;
  std::string name_;
  Log* log_;
  AnyView child_;
};
class NestedState : public State<Nested> {
 public:
  AnyView build(BuildContext&) override {
    view().log_->add(view().name_);
    // Hands down the same child_ object on every build, so a rebuild gives its child an identical
    // view.
    return view().child_;
  }
  void poke() {
    // A no-op change: the only effect is marking this state dirty for the next frame.
    setState([] {});
  }
};
std::shared_ptr<StateBase> Nested::createState() const {
  return std::make_shared<NestedState>();
}

TEST(Frames, DirtyElementsRebuildOncePerFrameParentsFirst) {
  Log log;
  ViewTester tester;
  // The inner view is made once and kept, so only its own setState rebuilds it.
  AnyView inner = Nested("inner", log);
  tester.pumpView(Nested("outer", log, Padding({.child = Nested("middle", log, inner)})));
  log.take();

  // The indices here follow tree order, 0 outer, 1 middle and 2 inner, as the expected log shows.
  auto states = tester.findAll(find::byType<Nested>());
  ASSERT_EQ(states.size(), 3u);
  // Poke the innermost first: the order of the calls must not decide the order of builds.
  static_cast<NestedState*>(states[2]->state())->poke();
  static_cast<NestedState*>(states[1]->state())->poke();
  // A second poke on an element that is already dirty must not give it a second build in the same
  // frame.
  static_cast<NestedState*>(states[2]->state())->poke();
  tester.pump();

  // middle rebuilds, hands the same inner view on (nothing to do), then inner's own turn.
  EXPECT_EQ(log.take(), (Strings{"middle", "inner"}));
}

TEST(Frames, PumpAndSettleFailsWhenFramesNeverStop) {
  ViewTester tester;
  tester.pumpView(SizedBox({}));
  // The callback is held in a named std::function so it can register itself again. Each frame then
  // schedules another one, and pumpAndSettle never sees the frames stop, so it is expected to
  // throw.
  std::function<void(FrameTime)> again = [&](FrameTime) {
    tester.binding().addFrameCallback(again);
  };
  tester.binding().addFrameCallback(again);
  EXPECT_THROW(tester.pumpAndSettle(std::chrono::milliseconds(16), 20), std::runtime_error);
}

}  // namespace
