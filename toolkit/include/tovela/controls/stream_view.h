// StreamView: builds its child from the latest snapshot of a stream.
//
// With no initial value: while waiting (subscribed, no event yet) the builder gets a waiting
// snapshot; then the latest data, or the latest error with no data; a stream that ends keeps
// its last event. A different stream at the next build (handles compare by identity) cancels
// the old subscription and waits again. Leaving the tree cancels the subscription. Each event
// rebuilds only this view. UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "tovela/async/stream.h"
#include "tovela/controls/async_snapshot.h"
#include "tovela/ui/view.h"

namespace tovela::controls {

template <typename T>
using SnapshotBuilder = std::function<ui::AnyView(ui::BuildContext&, const AsyncSnapshot<T>&)>;

template <typename T>
struct StreamViewProps {
  async::Stream<T> stream{};
  SnapshotBuilder<T> builder{};
  std::optional<ui::Key> key{};
};

template <typename T>
class StreamView : public ui::StatefulView {
 public:
  explicit StreamView(StreamViewProps<T> props)
      : StatefulView(props.key), props_(std::move(props)) {}
  const StreamViewProps<T>& props() const { return props_; }
  std::shared_ptr<ui::StateBase> createState() const override;

 private:
  StreamViewProps<T> props_;
};

template <typename T>
class StreamViewState : public ui::State<StreamView<T>> {
 public:
  void initState() override { tracker_.subscribe(this->view().props().stream); }
  void didUpdateView(const StreamView<T>& oldView) override {
    if (!(oldView.props().stream == this->view().props().stream)) {
      tracker_.subscribe(this->view().props().stream);
    }
  }
  void dispose() override { tracker_.unsubscribe(); }
  ui::AnyView build(ui::BuildContext& context) override {
    return this->view().props().builder(context, tracker_.snapshot());
  }
  const AsyncSnapshot<T>& snapshot() const { return tracker_.snapshot(); }

 private:
  StreamSnapshotTracker<T> tracker_{[this] {
    if (this->mounted()) this->setState([] {});
  }};
};

template <typename T>
std::shared_ptr<ui::StateBase> StreamView<T>::createState() const {
  return std::make_shared<StreamViewState<T>>();
}

}  // namespace tovela::controls
