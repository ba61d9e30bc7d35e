// Inherited views: lookups from below, and rebuilds of the places that depend on them.
#include <gtest/gtest.h>

#include "probe_views.h"
#include "tovela/testing/view_tester.h"

namespace {

using namespace probe;
using tovela::testing::ViewTester;
namespace find = tovela::testing::find;

// Only a change in notifyingPart_ tells dependents to rebuild; a new value_ alone does not.
class Accent : public InheritedView {
 public:
  Accent(int value, AnyView child, int notifyingPart = 0)
      : InheritedView(std::move(child)), value_(value), notifyingPart_(notifyingPart) {}
  bool updateShouldNotify(const InheritedView& old) const override {
    // old is the Accent this one replaces in the tree.
    return static_cast<const Accent&>(old).notifyingPart_ != notifyingPart_;
  }
  int value_;
  int notifyingPart_;
};

enum class Lookup { Depend, Find };

// Reads the accent while building and logs what it saw.
class Reader : public StatelessView {
 public:
  // Depend registers a dependency on the nearest Accent; Find only looks it up.
  Reader(std::string name, Log& log, Lookup lookup)
      : name_(std::move(name)), log_(&log), lookup_(lookup) {}
  AnyView build(BuildContext& context) const override {
    const Accent* a =
        lookup_ == Lookup::Depend ? context.dependOn<Accent>() : context.find<Accent>();
    // Logs the nearest Accent's notifyingPart_, or "none" when no Accent encloses the reader.
    log_->add(name_ + "=" + (a ? std::to_string(a->notifyingPart_) : "none"));
    return SizedBox({});
  }
  std::string name_;
  Log* log_;
  Lookup lookup_;
};

TEST(Inherited, TheNearestEnclosingViewIsFoundAndNoneAboveTheRoot) {
  Log log;
  ViewTester tester;
  // "inside" sees the nearer Accent, which has part 2. "outside" has no Accent above it.
  tester.pumpView(Column({.children = {
                              Reader("outside", log, Lookup::Find),
                              Accent(1, Accent(2, Reader("inside", log, Lookup::Find), 2), 1),
                          }}));
  EXPECT_EQ(log.take(), (std::vector<std::string>{"outside=none", "inside=2"}));
}

TEST(Inherited, OnlyDependentsRebuildAndOnlyWhenTheViewSaysSo) {
  Log log;
  ViewTester tester;
  // The readers are made once, so nothing but a dependency can rebuild them.
  AnyView readers = Column({.children = {Reader("dependent", log, Lookup::Depend),
                                         Reader("finder", log, Lookup::Find)}});
  // The first pump builds both readers; its log is cleared.
  tester.pumpView(Accent(0, readers, 0));
  log.take();

  // value_ changed but notifyingPart_ did not, so nothing rebuilds.
  tester.pumpView(Accent(5, readers, 0));  // a new value that does not notify
  EXPECT_TRUE(log.take().empty());

  // The part changed, so the dependent rebuilds; the finder registered no dependency and does not.
  tester.pumpView(Accent(5, readers, 1));
  EXPECT_EQ(log.take(), (std::vector<std::string>{"dependent=1"}));
}

TEST(Inherited, DirectionChangesRelayTheRowMirrored) {
  ViewTester tester;
  AnyView row = Row({.children = {SizedBox({.width = 10, .height = 10, .key = Key("first")}),
                                  SizedBox({.width = 20, .height = 10, .key = Key("second")})}});
  tester.pumpView(Directionality({.direction = TextDirection::LeftToRight, .child = row}));
  // The same row is pumped under both directions, so only the direction changes.
  EXPECT_EQ(tester.rectOf(find::byKey(Key("first"))).x, 0);

  tester.pumpView(Directionality({.direction = TextDirection::RightToLeft, .child = row}));
  // In right-to-left the row starts at the right edge of the 800-wide window. The 10-wide first
  // box sits at x 790 and the 20-wide second at 770.
  EXPECT_EQ(tester.rectOf(find::byKey(Key("first"))).x, 790);
  EXPECT_EQ(tester.rectOf(find::byKey(Key("second"))).x, 770);
}

}  // namespace
