// Test views that record their lifecycle, shared by the toolkit's view tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tovela/ui/ui.h"

namespace probe {

using namespace tovela::ui;

struct Log {
  std::vector<std::string> events;
  void add(std::string event) { events.push_back(std::move(event)); }
  std::vector<std::string> take() { return std::exchange(events, {}); }
};

// A stateful view whose state logs "init", "build", "update" and "dispose" with its name.
class Probe : public StatefulView {
 public:
  Probe(std::string name, Log& log, AnyView child = nullptr, std::optional<Key> key = std::nullopt)
      : StatefulView(std::move(key)),
        name_(std::move(name)),
        log_(&log),
        child_(std::move(child)) {}
  std::shared_ptr<StateBase> createState() const override;

  std::string name_;
  Log* log_;
  AnyView child_;
};

class ProbeState : public State<Probe> {
 public:
  void initState() override { view().log_->add("init " + view().name_); }
  AnyView build(BuildContext&) override {
    view().log_->add("build " + view().name_);
    return view().child_ ? view().child_ : AnyView(SizedBox({}));
  }
  void didUpdateView(const Probe& old) override {
    view().log_->add("update " + old.name_ + "->" + view().name_);
  }
  void dispose() override { view().log_->add("dispose " + view().name_); }

  int value_ = 0;  // a field whose survival shows that the state was kept
};

inline std::shared_ptr<StateBase> Probe::createState() const {
  return std::make_shared<ProbeState>();
}

// Same shape, different type: never reconciled with a Probe.
class OtherProbe : public Probe {
 public:
  using Probe::Probe;
};

}  // namespace probe
